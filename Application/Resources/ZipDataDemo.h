#pragma once

// The payload archive, compiled in: ZipDataDemo::data_zip and ZipDataDemo::data_zipSize.
#include "ZipDataDemo_data_zip.h"
