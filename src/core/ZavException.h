// The core's exception family. Every failure of the core is raised as one of these classes; the branch of
// POCO's tree that a class sits on decides how a thread handles it: the Poco::RuntimeException branch
// (which holds Poco::DataException) leads to the state Error, the Poco::LogicException branch to ErrorFatal.
#pragma once

#include <Poco/Exception.h>

// The classes add nothing to Poco::Exception: a message, an optional nested exception and a code.
// Code 1 marks an exception whose own message is the one to show to the operator.
POCO_DECLARE_EXCEPTION(, ZavException, Poco::DataException)
POCO_DECLARE_EXCEPTION(, ZavMathException, ZavException)
POCO_DECLARE_EXCEPTION(, ZavCollectionException, ZavException)
POCO_DECLARE_EXCEPTION(, ZavUnitException, ZavException)
POCO_DECLARE_EXCEPTION(, ZavConvertException, ZavException)
POCO_DECLARE_EXCEPTION(, ZavDataProcessException, ZavException)
POCO_DECLARE_EXCEPTION(, ZavDataModuleException, ZavException)

// The data model's own failures are data errors but deliberately not ZavExceptions.
POCO_DECLARE_EXCEPTION(, ZavModelException, Poco::DataException)

POCO_DECLARE_EXCEPTION(, ZavLogicException, Poco::LogicException)
POCO_DECLARE_EXCEPTION(, ZavThreadException, ZavLogicException)
POCO_DECLARE_EXCEPTION(, ZavCfgException, ZavLogicException)

POCO_DECLARE_EXCEPTION(, ZavRuntimeException, Poco::RuntimeException)
POCO_DECLARE_EXCEPTION(, ZavSaverException, ZavRuntimeException)
POCO_DECLARE_EXCEPTION(, ZavLoaderException, ZavRuntimeException)
POCO_DECLARE_EXCEPTION(, ZavArchiveException, ZavRuntimeException)
POCO_DECLARE_EXCEPTION(, ZavLoaderNoDataWarning, ZavRuntimeException)
POCO_DECLARE_EXCEPTION(, ZavAggregateException, ZavRuntimeException)
