// The node-name font of the CAD model: "Times New Roman" (Liberation Serif
// here) at a cell height and weight, with the description the core's auto
// font starts from (proof quality, variable pitch, Roman family).
#pragma once

#include "qnmfcgui.h"

void QnCadCreateNameFont(CFont& font, int height, int weight);
