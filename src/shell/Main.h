#pragma once
#include <QMainWindow>

namespace tbx {

// The application frame.
class Main : public QMainWindow
{
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;
    void open();

protected:
    bool event(QEvent* e) override;
};

} // namespace tbx
