// Program directory and driver path arithmetic, for Windows and POSIX paths.
#include "configfiles.h"
#include "formpaths.h"

#include <gtest/gtest.h>

namespace {

struct DirCase {
    const char* programFile;
    const char* programDir;
};

TEST(ProgramDir, DriveAndDirectoryEndingWithSeparator) {
    const DirCase cases[] = {
        {"C:\\x\\y.exe", "C:\\x\\"},
        {"D:\\svc\\bin\\set.exe", "D:\\svc\\bin\\"},
        {"D:\\set.exe", "D:\\"},
        {"C:/x/y.exe", "C:/x/"},
        {"/x/y", "/x/"},
        {"/rovexset", "/"},
        {"C:set.exe", "C:"},
        {"set.exe", ""},
        // "誠" ends in the byte of "\": it is part of the name, not a separator.
        {"C:\\\xD5\\\\set.exe", "C:\\\xD5\\\\"},
        {"C:\\誠\\set.exe", "C:\\誠\\"},
        {"C:\\a\\誠set.exe", "C:\\a\\"},
    };
    for (const DirCase& c : cases)
        EXPECT_EQ(programDirOf(c.programFile), c.programDir) << c.programFile;
}

struct DriverCase {
    const char* programDir;
    const char* file;
    const char* driverPath;
};

TEST(DriverPath, RelativeToProgramDirectory) {
    const DriverCase cases[] = {
        // Windows paths: names compare without regard to ASCII case.
        {"C:\\prog\\", "C:\\prog\\drv\\l2drv.dll", "./drv/l2drv.dll"},
        {"C:\\prog\\", "C:\\prog\\l2drv.dll", "./l2drv.dll"},
        {"C:\\svc\\prog\\", "C:\\svc\\l2drv.dll", "../l2drv.dll"},
        {"C:\\svc\\prog\\", "C:\\svc\\drv\\l2drv.dll", "../drv/l2drv.dll"},
        {"C:\\a\\b\\", "C:\\x.dll", "../../x.dll"},
        {"C:\\Svc\\Prog\\", "c:\\SVC\\prog\\Drv\\X.dll", "./Drv/X.dll"},
        {"C:\\prog\\", "C:/prog/drv/l2drv.dll", "./drv/l2drv.dll"},
        {"C:\\", "C:\\l2drv.dll", "./l2drv.dll"},
        // Another drive or share: the absolute path, as the dialog gave it.
        {"C:\\prog\\", "D:\\prog\\l2drv.dll", "D:\\prog\\l2drv.dll"},
        {"\\\\srv\\share\\prog\\", "\\\\srv\\share\\prog\\d\\x.dll", "./d/x.dll"},
        {"\\\\srv\\share\\prog\\", "\\\\srv\\other\\prog\\x.dll", "\\\\srv\\other\\prog\\x.dll"},
        {"C:\\誠\\", "C:\\誠\\drv\\誠.dll", "./drv/誠.dll"},
        // POSIX paths: names compare exactly.
        {"/opt/prog/", "/opt/prog/drv/l2drv.dll", "./drv/l2drv.dll"},
        {"/opt/prog/", "/opt/prog/l2drv.dll", "./l2drv.dll"},
        {"/opt/prog/", "/opt/l2drv.dll", "../l2drv.dll"},
        {"/opt/prog/", "/opt/Prog/l2drv.dll", "../Prog/l2drv.dll"},
        {"/", "/l2drv.dll", "./l2drv.dll"},
        // No relative path at all: the path itself.
        {"C:\\prog\\", "/opt/prog/l2drv.dll", "/opt/prog/l2drv.dll"},
        {"/opt/prog/", "l2drv.dll", "l2drv.dll"},
    };
    for (const DriverCase& c : cases)
        EXPECT_EQ(driverPathFor(c.programDir, c.file), c.driverPath)
            << c.programDir << " -> " << c.file;
}

TEST(DriverPath, RelativePathKeepsTheSeparatorOfItsKind) {
    EXPECT_EQ(relativePath("C:\\svc\\prog\\", "C:\\svc\\drv\\l2drv.dll"), "..\\drv\\l2drv.dll");
    EXPECT_EQ(relativePath("C:\\prog\\", "C:\\prog\\l2drv.dll"), ".\\l2drv.dll");
    EXPECT_EQ(relativePath("/opt/prog/", "/opt/drv/l2drv.dll"), "../drv/l2drv.dll");
    EXPECT_EQ(relativePath("C:\\prog\\", "D:\\l2drv.dll"), "");
}

TEST(DriverSettingsPath, BesideTheDriverWithTheExtensionIni) {
    const std::pair<std::string, std::string> cases[] = {
        {"./drv/l2drv.dll", "drv/l2drv.ini"},
        {"./l2drv.dll", "l2drv.ini"},
        {"../l2x.dll", "../l2x.ini"},
        {"../drv/l2drv.dll", "../drv/l2drv.ini"},
        {"./drv/x.so", "drv/x.ini"},
        {"./drv/l2drv", "drv/l2drv.ini"},     // no extension: added
        {"./drv.d/l2drv", "drv.d/l2drv.ini"}, // a dot of a folder is no extension
        {"./drv/l2drv.tar.dll", "drv/l2drv.tar.ini"},
        {"./drv/.hidden", "drv/.hidden.ini"},
        {"drv/l2drv.DLL", "drv/l2drv.ini"},
        {".\\drv\\l2drv.dll", "drv\\l2drv.ini"},
        {"ab", "ab.ini"},
        // Absolute paths stay absolute.
        {"/opt/drv/l2drv.so", "/opt/drv/l2drv.ini"},
        {"D:\\drv\\l2drv.dll", "D:\\drv\\l2drv.ini"},
        {"\\\\srv\\share\\l2drv.dll", "\\\\srv\\share\\l2drv.ini"},
        // A trail byte 0x5C ("誠" is C5 5C) is no separator.
        {"./誠.dll", "誠.ini"},
        {"./drv/誠", "drv/誠.ini"},
        // Paths that name no file.
        {".", ""},
        {"..", ""},
        {"", ""},
        {"./drv/", ""},
        {"./", ""},
        {"./" + std::string(300, 'a') + ".dll", std::string(300, 'a') + ".ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driverSettingsPath(c.first), c.second) << c.first;
}

} // namespace
