// A cfg_zav.xml that a save composed, with what it means the file to give: the k and q of each linearly
// calibrated channel the save was asked to write, as the texts it writes carry them (k to its printed digits,
// q a whole number). The replacement loads the file before it puts it in place and refuses it when a core
// would calibrate a channel otherwise.
#pragma once

#include "CalibrationTypeKQ.h"

#include <string>
#include <vector>

struct S_ChannelKQ {
    // The channel's name in the model (device, source and number), and the signal it is calibrated for.
    std::string channel;
    std::string signal;
    S_KQ kq;
};

struct S_ComposedCfgZav {
    std::string text;
    std::vector<S_ChannelKQ> meant;
};
