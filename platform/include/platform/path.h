// DOS-style paths on both targets: '\' and '/' both separate, "C:" drive
// letters are kept on Windows and mapped below a root directory elsewhere,
// and existing names are found without regard to case on Linux.
#pragma once
#include <string>

namespace plat {

// The separator the OS prefers ('\' on Windows, '/' elsewhere).
char path_separator();
bool path_is_separator(char c);

// Joins with one separator (the native one); an empty dir gives name.
std::string path_join(const std::string& dir, const std::string& name);
// Directory part without its trailing separator ("" when none; the root
// stays "/" or "C:\") and last component.
std::string path_dir(const std::string& path);
std::string path_name(const std::string& path);
// Extension of the last component without the dot ("" when none).
std::string path_ext(const std::string& path);
// The path with the last component's extension replaced (ext without dot;
// an empty ext removes the extension).
std::string path_with_ext(const std::string& path, const std::string& ext);
// True for "/x", "\x", "C:\x", "C:/x" and "\\server\share".
bool path_is_absolute(const std::string& path);

// Turns a DOS-style or native path into the path to hand to the OS: on
// Linux separators become '/', a drive "X:" maps to $TBX_DRIVE_X or, when
// unset, to / (so "C:\TELBRIX" is "/TELBRIX"), and each existing component
// is matched without regard to case (an exact match wins). Components that
// do not exist yet are kept as given. On Windows separators become '\'.
std::string path_native(const std::string& path);

// Normalises "." and ".." lexically and folds runs of separators into one
// native separator. ".." never climbs above the root of an absolute path.
std::string path_normalise(const std::string& path);

// True when name, taken relative to base (or absolute), resolves to a file
// inside base: no "..", drive, root or device name that leaves it, and on
// Linux no existing symbolic link that points out of it. Used for every
// file name that arrives from a peer or another program.
bool path_is_inside(const std::string& base, const std::string& name);

// Current directory; change it (0 or errno).
std::string path_cwd();
int path_chdir(const std::string& dir);

// Directory that holds the running program.
std::string path_program_dir();
// The file name of one of the system's programs: "dorn" is "dorn.exe" on
// Windows.
std::string path_program_file(const std::string& name);

// The Windows directory, where a profile named without a directory lives
// (WIN.INI): GetWindowsDirectory on Windows; $TBX_WINDIR, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/telbrix on Linux.
std::string path_windows_dir();

// Compares two names without regard to case (A-Z and the Windows-1252
// capitals), as the file system of the target compares them: <0, 0, >0.
int name_icmp(const std::string& a, const std::string& b);

} // namespace plat
