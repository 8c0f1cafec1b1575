#include "ZavException.h"

#include <typeinfo>

// The name() texts are shown in logs and error boxes; their spelling (and capitalisation) is part of them.
POCO_IMPLEMENT_EXCEPTION(ZavException, Poco::DataException, "ZAV exception")
POCO_IMPLEMENT_EXCEPTION(ZavMathException, ZavException, "ZAV Mathematic exception")
POCO_IMPLEMENT_EXCEPTION(ZavCollectionException, ZavException, "ZAV Collection exception")
POCO_IMPLEMENT_EXCEPTION(ZavUnitException, ZavException, "ZAV Unit exception")
POCO_IMPLEMENT_EXCEPTION(ZavConvertException, ZavException, "ZAV Conversion exception")
POCO_IMPLEMENT_EXCEPTION(ZavDataProcessException, ZavException, "ZAV Data processing exception")
POCO_IMPLEMENT_EXCEPTION(ZavDataModuleException, ZavException, "ZAV Data Module exception")
POCO_IMPLEMENT_EXCEPTION(ZavModelException, Poco::DataException, "ZAV Model exception")
POCO_IMPLEMENT_EXCEPTION(ZavLogicException, Poco::LogicException, "ZAV Logic exception")
POCO_IMPLEMENT_EXCEPTION(ZavThreadException, ZavLogicException, "ZAV Thread exception")
POCO_IMPLEMENT_EXCEPTION(ZavCfgException, ZavLogicException, "ZAV Configuration exception")
POCO_IMPLEMENT_EXCEPTION(ZavRuntimeException, Poco::RuntimeException, "ZAV Runtime exception")
POCO_IMPLEMENT_EXCEPTION(ZavSaverException, ZavRuntimeException, "ZAV Saver Exception")
POCO_IMPLEMENT_EXCEPTION(ZavLoaderException, ZavRuntimeException, "ZAV Loader Exception")
POCO_IMPLEMENT_EXCEPTION(ZavArchiveException, ZavRuntimeException, "ZAV Archive Exception")
POCO_IMPLEMENT_EXCEPTION(ZavLoaderNoDataWarning, ZavRuntimeException, "ZAV Loader Warning - no data")
POCO_IMPLEMENT_EXCEPTION(ZavAggregateException, ZavRuntimeException, "ZAV Aggregate Exception")
