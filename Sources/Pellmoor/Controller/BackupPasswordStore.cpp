#include "Controller/BackupPasswordStore.hpp"

#include <memory>

#include <QStringDecoder>
#include <qt6keychain/keychain.h>

#include "Model/ProductIdentity.hpp"

namespace pellmoor {

namespace {

/// Every job refuses QtKeychain's plain-text fallback: a password is kept by the secret service or not at
/// all.
template <typename Job> Job* makeJob(const QString& account) {
    auto* job = new Job(BackupPasswordStore::serviceName());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

/// The text of bytes that are valid UTF-8, else nothing (never a lossy repair).
std::optional<QString> strictUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

void removeItem(const QString& account, std::function<void(bool)> done) {
    auto* job = makeJob<QKeychain::DeletePasswordJob>(account);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
        const auto error = finished->error();
        done(error == QKeychain::NoError || error == QKeychain::EntryNotFound);
    });
    job->start();
}

} // namespace

QString BackupPasswordStore::serviceName() {
    return QString::fromUtf8(corvale::ProductIdentity::name.data(),
                             static_cast<qsizetype>(corvale::ProductIdentity::name.size())) +
           QStringLiteral(".backup-password");
}

void BackupPasswordStore::load(const QString& account, std::function<void(std::optional<QString>)> done) {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(account);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
        if (finished->error() != QKeychain::NoError)
            return done(std::nullopt);
        done(strictUtf8(static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData()));
    });
    job->start();
}

void BackupPasswordStore::save(const QString& password, const QString& account,
                               std::function<void(bool)> done) {
    // An item is never updated in place: any earlier one goes first, whatever that delete answers.
    removeItem(account, [password, account, done](bool) {
        if (password.toUtf8().isEmpty())
            return done(false);
        auto* job = makeJob<QKeychain::WritePasswordJob>(account);
        // Text data reaches the secret service as the password's UTF-8 bytes, as they are read back.
        job->setTextData(password);
        QObject::connect(job, &QKeychain::Job::finished,
                         [done](QKeychain::Job* finished) { done(finished->error() == QKeychain::NoError); });
        job->start();
    });
}

void BackupPasswordStore::delete_(const QString& account, std::function<void(bool)> done) {
    removeItem(account, std::move(done));
}

} // namespace pellmoor
