#pragma once

#include <QString>

namespace zarizo::Utils {

// The process-wide passphrase for backend text, copied from the deployment
// configuration by the backend set-up each time it starts.
void setEncryptionPassphrase(const QString &passphrase);
QString encryptionPassphrase();
// The passphrase, or CryptoError when none has been set: encrypting under an
// empty passphrase would hand the backend text anyone can read.
QString requireEncryptionPassphrase();

} // namespace zarizo::Utils
