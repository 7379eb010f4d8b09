#pragma once
// A weak reference to a delegate interface: when the object behind it is a QObject,
// it reads as null once that object is gone. Other delegates must outlive the holder.

#include <QObject>
#include <QPointer>

template <class T>
class KPWeakDelegate final {
public:
    KPWeakDelegate() = default;
    explicit KPWeakDelegate(T* target) { reset(target); }

    void reset(T* target)
    {
        m_target = target;
        m_object = dynamic_cast<QObject*>(target);
        m_tracked = !m_object.isNull();
    }
    [[nodiscard]] T* get() const { return (m_tracked && m_object.isNull()) ? nullptr : m_target; }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_target = nullptr;
    QPointer<QObject> m_object;
    bool m_tracked = false;
};
