#pragma once

// The page's artwork, compiled in: Images::<name>_png and Images::<name>_pngSize.
#include "Images_bannertitle_png.h"
#include "Images_blackground_png.h"
#include "Images_folder_png.h"
#include "Images_tobrilogo_png.h"
