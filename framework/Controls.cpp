#include "Controls.h"

#include <QStringDecoder>

namespace fw {

void Control::Enable(bool enable) {
    if (m_widget) {
        m_widget->setEnabled(enable);
    }
}

RowListView* ListBox::List() const {
    return dynamic_cast<RowListView*>(Widget());
}

int ListBox::AddRow(const std::string& text) {
    return AddRows(std::span(&text, 1));
}

int ListBox::AddRows(std::span<const std::string> texts) {
    RowListView* list = List();
    return list ? list->Rows()->AddRows(texts.data(), texts.size()) : -1;
}

int ListBox::RowCount() const {
    const RowListView* list = List();
    return list ? list->Rows()->rowCount() : 0;
}

std::string ListBox::RowText(int index) const {
    const RowListView* list = List();
    return list ? list->Rows()->RowText(index) : std::string();
}

void ListBox::ShowRow(int index) {
    if (RowListView* list = List()) {
        list->ShowRowSoon(index);
    }
}

void ListBox::ShowRowAtTop(int index) {
    if (RowListView* list = List()) {
        list->ShowRowSoon(index, RowListView::Place::AtTop);
    }
}

void ListBox::SetRowToolTip(RowToolTip toolTip) {
    if (RowListView* list = List()) {
        list->Rows()->SetToolTip(std::move(toolTip));
    }
}

void ListBox::SetCopyAll(const std::string& label, RowsText rowsText) {
    if (RowListView* list = List()) {
        list->SetCopyAll(ToQString(label), std::move(rowsText));
    }
}

void ListBox::UseFixedPitchFont() {
    if (RowListView* list = List()) {
        list->UseFixedPitchFont();
    }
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
