/*
 * Pairs the start of folder access with its stop, through the object's lifetime.
 */
#include "Controller/ScopedAccess.hpp"

#include <utility>

namespace pellmoor {

ScopedAccess::ScopedAccess(std::shared_ptr<BookmarkService> service, std::filesystem::path url)
    : service(std::move(service)), url_(std::move(url)) {
    // The parameters are already moved from, hence this->service and url_.
    accessed_ = this->service && this->service->startAccess(url_);
}

ScopedAccess::~ScopedAccess() {
    // A refused start must not be balanced by a stop.
    if (accessed_)
        service->stopAccess(url_);
}

} // namespace pellmoor
