/*
 * Walks the list of settings links by index, moving on from inside the asynchronous callback of
 * openLink until one opens or the list ends. Each path through this code ends by calling done, if
 * there is one.
 */
#include "Controller/FinderSupport.hpp"

#include <QUrl>

namespace pellmoor::FinderSupport {

namespace {

void tryLink(const std::shared_ptr<Workspace>& workspace, std::size_t index,
             const std::function<void()>& done) {
    constexpr std::size_t count = std::size(fullDiskAccessLinks);
    // Malformed links are skipped without asking the workspace.
    while (index < count && !QUrl(QString::fromLatin1(fullDiskAccessLinks[index])).isValid())
        ++index;
    if (index >= count) {
        if (done)
            done();
        return;
    }
    // The lambda holds its own copies of workspace and done, since the answer comes after this
    // call has returned. With two links, a failure at index 0 goes on to 1; there 1 + 1 >= 2 ends
    // the chain.
    workspace->openLink(QString::fromLatin1(fullDiskAccessLinks[index]),
                        [workspace, index, done](bool opened) {
                            // Only the first link's failure leads on; the last one's outcome is ignored.
                            if (opened || index + 1 >= count) {
                                if (done)
                                    done();
                                return;
                            }
                            tryLink(workspace, index + 1, done);
                        });
}

} // namespace

void openFullDiskAccessSettings(const std::shared_ptr<Workspace>& workspace, std::function<void()> done) {
    if (!workspace) {
        if (done)
            done();
        return;
    }
    tryLink(workspace, 0, done);
}

} // namespace pellmoor::FinderSupport
