// The savers of every domain of a data model: a replay rewrites the stored measurement through all of them
// (the distance domain's signals and events, the point measurement's files and its header.xml), so they
// stage and complete together.
#pragma once

#include <vector>

class CDataModel;
class CSaver;

std::vector<CSaver*> DomainSavers(const CDataModel& model);
