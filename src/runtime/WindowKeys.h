#pragma once
#include <QKeySequence>
#include <QObject>
#include <functional>
#include <vector>

class QWidget;

namespace tbx {

// Keys that act anywhere in one window, whatever control has the focus (a form's F5 to F8 for its
// tabs, the ditto key). Seen before the focused control gets them, so no control can swallow them,
// and only while the window takes input (not while a child it started blocks it).
class WindowKeys : public QObject
{
    Q_OBJECT
public:
    explicit WindowKeys(QWidget* window);
    ~WindowKeys() override;

    void add(const QKeySequence& key, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_window;
    std::vector<std::pair<QKeyCombination, std::function<void()>>> m_keys;
};

} // namespace tbx
