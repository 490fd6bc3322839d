// A stand-in driver library (and, with KADRO_SETTING_PROBE_MAIN, a stand-in program) for
// the tests of where the settings file is found when the image was loaded by a relative
// path and the working directory changed afterwards.

#include "Support/DirectoryUtil.h"
#include "Support/KadroSettingReader.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

using Kadro::Support::DirectoryUtil;
using Kadro::Support::ENC_UTF_8;
using Kadro::Support::kadro_wstring;
using Kadro::Support::KadroSettingReader;

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
    kadro_wstring Wide(char const* in_text)
    {
        return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text), -3, ENC_UTF_8);
    }

    // Static: the texts handed out stay valid until the next call.
    std::string s_directory;
    std::string s_value;
}

/// The directory of the image holding this code, as the settings reader sees it.
PROBE_EXPORT char const* KadroProbeImageDirectory()
{
    s_directory = DirectoryUtil::GetDirectoryPath().GetAsAnsiString(ENC_UTF_8);
    return s_directory.c_str();
}

/// The "LogLevel" of the settings file in_iniFileName, looked for beside the image (no
/// environment variable names another file).
PROBE_EXPORT char const* KadroProbeLogLevel(char const* in_iniFileName)
{
    KadroSettingReader::Finalize();
    KadroSettingReader::InitializeInstance(Wide(in_iniFileName), Wide("KADRO_SETTING_PROBE_NO_SUCH_VARIABLE"),
                                           Wide("Driver"));
    s_value = KadroSettingReader::GetLogLevel();
    return s_value.c_str();
}

#ifdef KADRO_SETTING_PROBE_MAIN
// Usage, each printing the image directory and the log level, one per line:
//   <program> image <directory to move to> <ini file name>
//     for this program's own image;
//   <program> load <library path> <directory to move to> <ini file name>
//     for a probe library loaded by the given (relative) path before moving.
int main(int argc, char** argv)
{
    std::string const mode = (argc > 1) ? argv[1] : "";
    if (("image" == mode) && (4 == argc))
    {
        if (0 != chdir(argv[2]))
            return 2;
        std::printf("%s\n", KadroProbeImageDirectory());
        std::printf("%s\n", KadroProbeLogLevel(argv[3]));
        return 0;
    }
    if (("load" == mode) && (5 == argc))
    {
        void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        if (nullptr == library)
        {
            std::printf("%s\n", dlerror());
            return 3;
        }
        auto directory = reinterpret_cast<char const* (*)()>(dlsym(library, "KadroProbeImageDirectory"));
        auto logLevel = reinterpret_cast<char const* (*)(char const*)>(dlsym(library, "KadroProbeLogLevel"));
        if ((nullptr == directory) || (nullptr == logLevel) || (0 != chdir(argv[3])))
            return 4;
        std::printf("%s\n", directory());
        std::printf("%s\n", logLevel(argv[4]));
        std::fflush(stdout);
        // Ends without the exit-time leak check: LeakSanitizer's walk of the thread-local
        // blocks of a library loaded at run time crashes with this C library.
        _exit(0);
    }
    return 2;
}
#endif
