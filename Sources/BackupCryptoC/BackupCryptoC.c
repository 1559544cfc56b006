#include "BackupCryptoC.h"
