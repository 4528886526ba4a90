#include "SystemMetrics.h"

#include <QApplication>
#include <QStyle>

namespace fw {

int GetSystemMetric(SystemMetric metric) {
    switch (metric) {
    case SystemMetric::IconWidth:
    case SystemMetric::IconHeight:
        return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    }
    return 0;
}

} // namespace fw
