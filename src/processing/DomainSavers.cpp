/*
 * Collects the savers in the order of the model's domains, skipping entries that are no CDomain or
 * have no saver.
 */
#include "DomainSavers.h"

#include "Domain.h"

#include "model/DataModel.h"

std::vector<CSaver*> DomainSavers(const CDataModel& model)
{
    std::vector<CSaver*> savers;
    for (int i = 0; i < model.Domains.count; ++i) {
        const auto* domain = dynamic_cast<const CDomain*>(model.Domains.items[i]);
        if (domain != nullptr && domain->GetSaver() != nullptr)
            savers.push_back(domain->GetSaver());
    }
    return savers;
}
