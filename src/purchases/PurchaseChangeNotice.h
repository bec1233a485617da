#pragma once
#include <QObject>

namespace tbx {

// How the purchase lists learn that purchase data may have changed: a window that changes purchases
// or their lines calls bump(), which increments GLO.PurchaseChangeCount and signals every list at
// once. A list re-reads when the count it is told differs from the last one it saw; nothing polls.
class PurchaseChangeNotice : public QObject
{
    Q_OBJECT
public:
    static PurchaseChangeNotice& instance();
    // Increments the counter and signals the new value.
    static void bump();
    static int count();

signals:
    void changed(int count);

private:
    PurchaseChangeNotice() = default;
};

} // namespace tbx
