/*
 * Moves values between a record buffer and the editors bound to its fields. Binding fills a map
 * from field to editor and a list of fields in bound order; whole-form display and accept walk the
 * list, while single-field calls look in the map. Accepting runs the editor's own check, reads the
 * value, then stores it, and a refusal puts the focus back on the control. The ditto key goes from
 * the focused widget to its field, copies from the history record and redisplays.
 */
#include "FormFields.h"
#include "WindowKeys.h"

#include "dictionary/ErrorManager.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace tbx {

FormFields::FormFields(Record& record, QWidget* form) : QObject(form), m_record(record), m_form(form)
{
    setDittoKey(QKeySequence(Qt::CTRL | Qt::Key_Apostrophe));
}

FormFields::~FormFields() = default;

void FormFields::bind(int field, FieldEditor* editor)
{
    Q_ASSERT(field >= 0 && field < int(table().fields.size()));
    // Binding a field again swaps its editor but keeps its place, so the order never lists a field
    // twice.
    if (!m_editors.count(field))
        m_order.push_back(field);
    m_editors[field] = editor;
}

int FormFields::fieldIndex(const QString& name) const
{
    const int i = table().fieldIndex(name);
    Q_ASSERT_X(i >= 0, "FormFields", qPrintable(name));
    return i;
}

FieldEditor* FormFields::editor(int field) const
{
    const auto it = m_editors.find(field);
    return it == m_editors.end() ? nullptr : it->second;
}

QWidget* FormFields::control(int field) const
{
    FieldEditor* e = editor(field);
    return e ? e->editorWidget() : nullptr;
}

int FormFields::fieldOf(const QWidget* w) const
{
    for (const auto& [field, e] : m_editors) {
        QWidget* c = e->editorWidget();
        if (w && (c == w || c->isAncestorOf(w)))
            return field;
    }
    return -1;
}

void FormFields::display()
{
    for (int f : m_order)
        display(f);
}

void FormFields::display(int field)
{
    if (FieldEditor* e = editor(field))
        e->showValue(table().fields[field].get(m_record));
}

bool FormFields::isAccepted(int field) const
{
    QWidget* c = control(field);
    if (!c || !c->isEnabled())
        return false;
    // Hidden by the form itself, not merely on a tab page that is not in front.
    for (const QWidget* p = c; p && p != m_form; p = p->parentWidget()) {
        // A stack hides its pages that are not in front, so the hidden flag of a direct child of a
        // stack is ignored. isHidden reads only the widget's own flag, which is why every parent
        // up to the form is tested.
        const bool page = qobject_cast<const QStackedWidget*>(p->parentWidget()) != nullptr;
        if (p->isHidden() && !page)
            return false;
    }
    return true;
}

bool FormFields::accept(int field)
{
    FieldEditor* e = editor(field);
    if (!e)
        return true;
    if (!e->acceptInput()) {
        focusField(field);
        return false;
    }
    QVariant v;
    QString error;
    if (!e->readValue(&v, &error)) {
        errors().show(Level::Notify, QStringLiteral("Invalid Entry"), error);
        focusField(field);
        return false;
    }
    // The record changes only after both the check and the read succeed, so a refused entry leaves
    // the old value.
    table().fields[field].set(m_record, v);
    return true;
}

bool FormFields::acceptAll()
{
    for (int f : m_order) {
        if (isAccepted(f) && !accept(f))
            return false;
    }
    return true;
}

void FormFields::focusField(int field)
{
    QWidget* c = control(field);
    if (!c)
        return;
    for (QWidget* p = c; p && p != m_form; p = p->parentWidget()) {
        QWidget* stack = p->parentWidget();
        if (!qobject_cast<QStackedWidget*>(stack))
            continue;
        // QTabWidget keeps its pages in an inner stack. The switch goes through the tab widget so
        // that its tab bar follows; a plain stack is switched directly.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()); tabs && tabs->indexOf(p) >= 0)
            tabs->setCurrentIndex(tabs->indexOf(p));
        else
            static_cast<QStackedWidget*>(stack)->setCurrentWidget(p);
    }
    c->setFocus(Qt::OtherFocusReason);
}

void FormFields::setDittoKey(const QKeySequence& key)
{
    m_dittoKey = key;
    delete m_keys;
    m_keys = new WindowKeys(m_form);
    m_keys->add(key, [this] { dittoFocused(); });
}

void FormFields::dittoFocused()
{
    const int f = fieldOf(QApplication::focusWidget());
    if (f >= 0)
        ditto(f);
}

bool FormFields::ditto(int field)
{
    if (!m_history || !editor(field))
        return false;
    const FieldDef& fd = table().fields[field];
    fd.set(m_record, fd.get(*m_history));
    display(field);
    // Runs after display, so the callback finds the copied value already in the control.
    if (const auto it = m_afterDitto.find(field); it != m_afterDitto.end() && it->second)
        it->second();
    return true;
}

void FormFields::remember()
{
    if (m_history)
        m_history->copyFrom(m_record);
}

} // namespace tbx
