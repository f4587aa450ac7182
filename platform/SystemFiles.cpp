/*
 * Reads small system files whole and picks lines, fields and cgroup folders out of their text.
 * FieldText and ForEachCgroupFolder both step through a text with NextLine, testing the position
 * they keep before each call. The views handed back point into the caller's text, which must
 * outlive them.
 */
#include "platform/SystemFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether a cgroup's list of controllers ("cpu,memory") names the controller.
bool ListsController(std::string_view controllers, std::string_view controller)
{
    for (std::size_t at = 0; at <= controllers.size();) {
        const std::size_t comma = std::min(controllers.find(',', at), controllers.size());
        // Whole entries are compared, so "cpu" does not match "cpuset". In "cpu,memory" the
        // entries start at 0 and 4; then `at` becomes 11, past the size of 10, and the loop ends.
        if (controllers.substr(at, comma - at) == controller)
            return true;
        at = comma + 1;
    }
    return false;
}

} // namespace

std::string ReadSystemFile(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error after some data keeps what was read so far. The size is tested before
        // appending, so the text can pass 1 MiB by up to one buffer.
        if (n <= 0 || text.size() > (1u << 20))
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string_view NextLine(std::string_view text, std::size_t& at)
{
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // After a last line without a line end this is one past the text's size, where substr would
    // throw: callers must check `at` first.
    at = end + 1;
    return line;
}

std::optional<std::string_view> FieldText(std::string_view text, std::string_view name, char separator)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view line = NextLine(text, at);
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == separator)
            return line.substr(name.size() + 1);
    }
    return std::nullopt;
}

void ForEachCgroupFolder(std::string_view cgroups, const std::string& root, std::string_view controller,
                         const std::function<void(const std::string& folder, bool unified)>& visit)
{
    for (std::size_t at = 0; at < cgroups.size();) {
        const std::string_view line = NextLine(cgroups, at);
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields; later ones belong to the path.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool unified = line.substr(0, first) == "0" && controllers.empty();
        if (!unified && !ListsController(controllers, controller))
            continue;
        const std::string hierarchy = unified ? root : root + '/' + std::string(controller);
        std::string_view path = line.substr(second + 1);
        while (path.ends_with('/'))
            path.remove_suffix(1);
        // With root "/r", the unified path "/a/b" visits "/r/a/b/", "/r/a/" and "/r/"; a bare "/"
        // was stripped to empty and visits only "/r/".
        for (;;) {
            visit(hierarchy + std::string(path) + '/', unified);
            const std::size_t slash = path.rfind('/');
            if (slash == std::string_view::npos)
                break;
            path = path.substr(0, slash);
        }
    }
}
