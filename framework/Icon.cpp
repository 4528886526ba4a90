#include "Icon.h"

#include "ResourceTable.h"

#include <QString>

namespace fw {

Icon LoadIconResource(int id) {
    QIcon icon;
    if (const ResourceTable* table = GetResourceTable()) {
        for (const ImageResource& entry : table->icons) {
            if (entry.id == id) {
                icon.addFile(QString::fromUtf8(entry.path));
            }
        }
    }
    return Icon(icon);
}

QPixmap LoadBitmapResource(int id) {
    if (const ResourceTable* table = GetResourceTable()) {
        for (const ImageResource& entry : table->bitmaps) {
            if (entry.id == id) {
                return QPixmap(QString::fromUtf8(entry.path));
            }
        }
    }
    return QPixmap();
}

} // namespace fw
