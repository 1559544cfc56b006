#include "Controller/FinderSupport.hpp"

namespace pellmoor::FinderSupport {

void openFullDiskAccessSettings(Workspace&, std::function<void()> done) {
    if (done)
        done();
}

} // namespace pellmoor::FinderSupport
