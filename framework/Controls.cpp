#include "Controls.h"

#include <QListWidget>
#include <QStringDecoder>

namespace fw {

void Control::Enable(bool enable) {
    if (m_widget) {
        m_widget->setEnabled(enable);
    }
}

bool Control::IsEnabled() const {
    return m_widget && m_widget->isEnabled();
}

QListWidget* ListBox::List() const {
    return qobject_cast<QListWidget*>(Widget());
}

int ListBox::AddRow(const std::string& text) {
    QListWidget* list = List();
    if (!list) {
        return -1;
    }
    list->addItem(ToQString(text));
    return list->count() - 1;
}

int ListBox::RowCount() const {
    const QListWidget* list = List();
    return list ? list->count() : 0;
}

std::string ListBox::RowText(int index) const {
    const QListWidget* list = List();
    const QListWidgetItem* item = list ? list->item(index) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

QString ToQString(const std::string& text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder(bytes);
    if (decoder.hasError()) {
        return QString::fromLatin1(bytes);
    }
    return decoded;
}

} // namespace fw
