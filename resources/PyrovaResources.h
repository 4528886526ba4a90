// Pyrova's resources as data: the two dialog templates, the strings and the pictures.
#pragma once

#include "ResourceTable.h"

namespace pyrova_resources {

extern const fw::DialogTemplate kAboutBox;
extern const fw::DialogTemplate kScanDialog;

// Everything above, by id, for the framework to look up.
const fw::ResourceTable& Table();

} // namespace pyrova_resources
