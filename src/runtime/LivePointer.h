#pragma once
#include <QObject>
#include <QPointer>

namespace tbx {

// A guarded pointer for what an event filter or a focus slot watches but does not own. Like
// QPointer it is null once the object is deleted, and also while Qt is destroying it: a widget's
// base destructor still sends events (focus out, hide, child removed) to its filters after its own
// class's part is gone, and a QPointer would hand out that remainder as a whole T.
//
//     LivePointer<QComboBox> m_combo;
//     ...
//     if (watched == m_combo && e->type() == QEvent::FocusOut) ... // false while m_combo is dying
template<typename T> class LivePointer
{
public:
    LivePointer() = default;
    LivePointer(T* object) : m_object(object) {}
    LivePointer& operator=(T* object)
    {
        m_object = object;
        return *this;
    }

    // The object while it is whole, nullptr before and after; the meta-object reports the class
    // whose destructor is running, so the cast fails as soon as T's own destructor has finished.
    T* get() const { return qobject_cast<T*>(m_object.data()); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    QPointer<QObject> m_object;
};

} // namespace tbx
