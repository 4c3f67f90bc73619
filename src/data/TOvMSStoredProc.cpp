#include "data/TOvMSStoredProc.h"

TOvMSStoredProc::TOvMSStoredProc(QObject* AOwner)
    : TOvRecordLocking<db::StoredProc>(AOwner)
{
}
