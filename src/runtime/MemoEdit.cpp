#include "MemoEdit.h"

#include <QTextCursor>

namespace tbx {

MemoEdit::MemoEdit(int maxLength, QWidget* parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &MemoEdit::keepWithinLength);
}

void MemoEdit::keepWithinLength()
{
    const QString text = toPlainText();
    if (m_maxLength <= 0 || text.size() <= m_maxLength)
        return;
    // What goes past the memo's width is refused the way a full entry field refuses a key.
    QTextCursor c = textCursor();
    const int pos = std::min(c.position(), m_maxLength);
    const QSignalBlocker block(this);
    setPlainText(text.left(m_maxLength));
    c = textCursor();
    c.setPosition(pos);
    setTextCursor(c);
}

bool MemoEdit::readValue(QVariant* value, QString*) const
{
    *value = toPlainText();
    return true;
}

} // namespace tbx
