# The installer's code as a library that the executable and the tests both link.
add_library(tobri_app STATIC
    Application/Shell/AppClass.cpp
    Application/Shell/InstallerWindow.cpp
    Application/Page/InstallerComponent.cpp
    Application/Engine/InstallThread.cpp
    Application/Engine/PayloadArchive.cpp
    Application/Platform/InstallPlatform.cpp
    Application/Platform/LinuxInstallPlatform.cpp
    Application/LookAndFeel/InstallerLookAndFeel.cpp
    Application/LookAndFeel/DocumentWindowButton.cpp
    Application/Resources/Resources.cpp)

target_include_directories(tobri_app PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Application")
target_compile_definitions(tobri_app PUBLIC "TOBRI_MAKER_PREFIX=\"${TOBRI_MAKER_PREFIX}\"")
target_compile_options(tobri_app PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(tobri_app PUBLIC tobri_juce PRIVATE ZLIB::ZLIB OpenSSL::Crypto PkgConfig::LIBDEFLATE)

foreach(image tobrilogo bannertitle blackground folder)
    tobri_embed_binary(tobri_app NAMESPACE Images NAME ${image}_png
                       FILE "${CMAKE_CURRENT_SOURCE_DIR}/resources/${image}.png")
endforeach()
tobri_embed_binary(tobri_app NAMESPACE Resources NAME licence_txt
                   FILE "${CMAKE_CURRENT_SOURCE_DIR}/resources/licence.txt")
tobri_embed_binary(tobri_app NAMESPACE ZipDataDemo NAME data_zip
                   FILE "${TOBRI_PAYLOAD_ZIP}" DEPENDS tobri_payload_zip)
