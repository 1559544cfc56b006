#include "Controller/BackupPasswordStore.hpp"

#include "Model/ProductIdentity.hpp"

namespace pellmoor {

QString BackupPasswordStore::serviceName() {
    return QString::fromUtf8(corvale::ProductIdentity::name.data(),
                             static_cast<qsizetype>(corvale::ProductIdentity::name.size())) +
           QStringLiteral(".backup-password");
}

void BackupPasswordStore::load(const QString&, std::function<void(std::optional<QString>)> done) { done({}); }
void BackupPasswordStore::save(const QString&, const QString&, std::function<void(bool)> done) {
    done(false);
}
void BackupPasswordStore::delete_(const QString&, std::function<void(bool)> done) { done(false); }

} // namespace pellmoor
