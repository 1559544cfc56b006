#include <gtest/gtest.h>

#include "Controller/DesktopWorkspace.hpp"
#include "Controller/FinderSupport.hpp"
#include "Fakes.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

// A link without a handler fails even though the launcher itself starts: on Linux the two settings links of
// full disk access never open, and that is the expected outcome.
TEST(DesktopWorkspaceTests, ALinkWithoutAHandlerDoesNotOpen) {
    DesktopWorkspace workspace;
    std::optional<bool> opened;
    workspace.openLink(FinderSupport::fullDiskAccessLinks[0], [&](bool answer) { opened = answer; });
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }, 60000));
    EXPECT_FALSE(*opened);
}
