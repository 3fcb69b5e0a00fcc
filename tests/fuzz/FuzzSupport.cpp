#include "FuzzCheck.h"

#include <cmath>
#include <cstring>

#include "framework/MessageBox.h"

bool SameDouble(double a, double b) {
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

FuzzMessages& FuzzMessages::Instance() {
    static FuzzMessages messages;
    return messages;
}

FuzzMessages::FuzzMessages() {
    SetMessageSink([this](const MessageBoxRequest& r) {
        m_Texts << r.text;
        return IDOK;
    });
}
