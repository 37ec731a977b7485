#pragma once

#include <juce_core/juce_core.h>

/** Build-time facts about the product this installer carries. */
namespace ProductInfo
{
    /** Bundle, library and file names, and the properties root element, use this alone. */
    inline constexpr const char* productName = "Tobri";

    /** Only the application name and the window title carry the edition (note the leading space). */
    inline constexpr const char* editionSuffix = " demo";

    /** The maker's folder below the user's documents folder. */
    inline constexpr const char* companyFolderName = "Marquent Audio";

    /** The maker's reverse-domain prefix that begins the properties file's name; ends with a dot. */
    inline constexpr const char* makerPrefix = TOBRI_MAKER_PREFIX;

    inline constexpr double versionNumber = 1.8;
    inline constexpr int buildNumber = 2622;

    /** The version number with one decimal place, e.g. "1.8". */
    inline juce::String getVersionString() { return juce::String (versionNumber, 1); }
} // namespace ProductInfo
