#pragma once
// File-name helpers that turn a path into a program name, and the deletion of a whole folder tree.
#include "platform/rtl/SysUtils.h"

#include <string>

class EDirException : public rtl::Exception {
    using rtl::Exception::Exception;
};

// The name without its extension (the text from the last "." after the last "/"); a folder part
// in front stays.
std::string ExtractFileNameNoExt(const std::string& fileName);

// The text before its first "."; the whole text when there is none.
std::string CutAtFirstDot(const std::string& text);

// Deletes everything in dir, then dir itself. When the contents cannot be deleted, raises
// EDirException "Error Deleting Entire Directory Tree: " + dir as given + " " + the system's reason,
// leaving what was not yet deleted; the final removal of the emptied folder is not checked.
// An empty name, or one that names the root folder, is refused before anything is deleted.
void DeleteDirectoryTree(const std::string& dir);
