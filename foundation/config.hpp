// The tool's one configuration constant.
#pragma once

// Torques are sent to the controller and saved in the configuration file in cN.m (as the stored
// form, cN.m x 10000). The other value has no settled file encoding; keep it at 1.
inline constexpr int CONFIG_SEND_AND_SAVE_CNM = 1;
