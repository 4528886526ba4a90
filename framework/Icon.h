// An icon handle: a picture in one or more sizes, cheap to copy.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace fw {

class Icon {
public:
    Icon() = default;
    explicit Icon(QIcon icon) : m_icon(std::move(icon)) {}

    bool IsNull() const { return m_icon.isNull(); }
    const QIcon& Get() const { return m_icon; }
    // The picture at this size, taken from the nearest size the icon holds.
    QPixmap Pixmap(int width, int height) const { return m_icon.pixmap(width, height); }

private:
    QIcon m_icon;
};

// Loads icon `id` from the resource table, with every size it lists; null if there is none.
Icon LoadIconResource(int id);
// Loads bitmap `id` from the resource table; null if there is none.
QPixmap LoadBitmapResource(int id);

} // namespace fw
