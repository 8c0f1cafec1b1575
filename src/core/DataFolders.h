// The layout of the data folder (the root) below which the core keeps all its files, where cfg_zav.xml lies
// in each run mode, and the start-up check that the layout is complete. Paths use '/' and folders end
// with '/'.
#pragma once

#include "RunMode.h"

#include <string>

std::string GetLogDir(const std::string& root);
std::string GetMeasurementDir(const std::string& root);
std::string GetPostprocessDir(const std::string& root);
std::string GetDataDir(const std::string& root);
std::string GetLibDir(const std::string& root);
std::string GetTempDir(const std::string& root);

// The measurement folder for MEAS and CALIB, the postprocess folder for every other mode.
std::string GetModeDataDir(const std::string& root, int32_t mode);
std::string GetCfgZavPath(const std::string& root, int32_t mode);

// The first folder of the layout that does not exist, or the empty text when all do.
std::string FindMissingWorkDir(const std::string& root, int32_t mode);
// Why the layout is not complete, in words that follow "... is not valid! ": the first folder of it that cannot be
// used, as "Missing folder: <path>" where it is not there, or "stat <path>: <the system's reason>" where a look at
// it fails for another reason (EACCES, EIO, ELOOP); the empty text when every folder is there. error, where given,
// takes the error of that look (ENOENT for a missing folder).
std::string WhyWorkDirsUnusable(const std::string& root, int32_t mode, int* error = nullptr);

// Creates the folder (its parent must exist) in one step that fails when anything of that name exists, so
// that of two processes creating it at once exactly one succeeds. True when this call created it, false
// when the name was taken; any other failure raises Poco::CreateFileException with the path and reason.
bool CreateFolderOnce(const std::string& path);
