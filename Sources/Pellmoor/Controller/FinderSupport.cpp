#include "Controller/FinderSupport.hpp"

#include <QUrl>

#include "Controller/PlatformTexts.hpp"

namespace pellmoor::FinderSupport {

namespace {

void tryLink(const std::shared_ptr<Workspace>& workspace, std::span<const char* const> links,
             std::size_t index, const std::function<void()>& done) {
    const std::size_t count = links.size();
    while (index < count && !QUrl(QString::fromLatin1(links[index])).isValid())
        ++index;
    if (index >= count) {
        if (done)
            done();
        return;
    }
    workspace->openLink(QString::fromLatin1(links[index]), [workspace, links, index, done](bool opened) {
        // Only a failure leads on to the next link; the last one's outcome is ignored.
        if (opened || index + 1 >= links.size()) {
            if (done)
                done();
            return;
        }
        tryLink(workspace, links, index + 1, done);
    });
}

} // namespace

std::span<const char* const> settingsLinks() {
    if constexpr (builtForMacOS)
        return fullDiskAccessLinks;
    return {};
}

void openFirstLink(const std::shared_ptr<Workspace>& workspace, std::span<const char* const> links,
                   std::function<void()> done) {
    if (!workspace) {
        if (done)
            done();
        return;
    }
    tryLink(workspace, links, 0, done);
}

void openFullDiskAccessSettings(const std::shared_ptr<Workspace>& workspace, std::function<void()> done) {
    openFirstLink(workspace, settingsLinks(), std::move(done));
}

} // namespace pellmoor::FinderSupport
