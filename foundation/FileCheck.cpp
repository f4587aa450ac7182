#include "foundation/FileCheck.h"

#include "foundation/Msgs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFileCheck FileCheckFrom(int statError, mode_t mode, int openError)
{
    if (statError == ENOENT || statError == ENOTDIR)
        return TFileCheck::Missing;
    if (statError != 0)
        return TFileCheck::Unreadable;
    if (S_ISDIR(mode))
        return TFileCheck::Folder;
    if (!S_ISREG(mode))
        return TFileCheck::NotRegular;
    return openError == 0 ? TFileCheck::Readable : TFileCheck::Unreadable;
}

TFileCheck CheckReadableFile(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return FileCheckFrom(path.empty() ? ENOENT : errno, 0, 0);
    int openError = 0;
    if (S_ISREG(info.st_mode)) {
        // Non-blocking: the path may have been swapped for a pipe since the look.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            openError = errno;
        else
            ::close(fd);
    }
    return FileCheckFrom(0, info.st_mode, openError);
}

std::string FileCheckText(TFileCheck check)
{
    switch (check) {
    case TFileCheck::Readable:
        return "";
    case TFileCheck::Missing:
        return TranslateText("File does not exist", 10168);
    case TFileCheck::Folder:
        return TranslateText("This is a folder, not a file", 13100);
    case TFileCheck::NotRegular:
        return TranslateText("This is not a regular file (a pipe, device or socket); it is not opened", 13101);
    case TFileCheck::Unreadable:
        return TranslateText("The file cannot be read (no permission)", 13102);
    }
    return "";
}
