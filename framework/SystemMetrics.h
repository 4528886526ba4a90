// The few desktop measurements the dialogs ask for.
#pragma once

namespace fw {

enum class SystemMetric { IconWidth, IconHeight };

// Size in pixels; the icon size is the style's large-icon size.
int GetSystemMetric(SystemMetric metric);

} // namespace fw
