#include "varek/data/RecordSet.h"

ADORecSet::ADORecSet(ADOConn*) {}

ADORecSet::~ADORecSet() { Close(); }

void ADORecSet::Close() {}
