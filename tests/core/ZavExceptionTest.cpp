/*
 * Throws one object of each class in a table and checks which of four base types catch it and what
 * name and message it reports, so a class moved to another branch fails here. Rows hold callables,
 * since a fresh throw is needed for each handler tried. A second test checks that copying and
 * rethrowing keep the concrete class and its contents.
 */
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The flags are not exclusive: Poco::DataException derives from Poco::RuntimeException, so a row
// with isData set needs isRuntime too.
struct FamilyRow {
    std::function<void()> raise;
    std::string name;
    bool isZav;      // caught by ZavException
    bool isData;     // caught by Poco::DataException
    bool isRuntime;  // caught by Poco::RuntimeException
    bool isLogic;    // caught by Poco::LogicException
};

template <typename E>
std::function<void()> Raiser()
{
    // The throw names E itself, so handlers see the exact class although std::function hides it;
    // the text is compared again in the test below.
    return [] { throw E("message", 0); };
}

const std::vector<FamilyRow>& Family()
{
    static const std::vector<FamilyRow> rows = {
        {Raiser<ZavException>(), "ZAV exception", true, true, true, false},
        {Raiser<ZavMathException>(), "ZAV Mathematic exception", true, true, true, false},
        {Raiser<ZavCollectionException>(), "ZAV Collection exception", true, true, true, false},
        {Raiser<ZavUnitException>(), "ZAV Unit exception", true, true, true, false},
        {Raiser<ZavConvertException>(), "ZAV Conversion exception", true, true, true, false},
        {Raiser<ZavDataProcessException>(), "ZAV Data processing exception", true, true, true, false},
        {Raiser<ZavDataModuleException>(), "ZAV Data Module exception", true, true, true, false},
        {Raiser<ZavModelException>(), "ZAV Model exception", false, true, true, false},
        {Raiser<ZavLogicException>(), "ZAV Logic exception", false, false, false, true},
        {Raiser<ZavThreadException>(), "ZAV Thread exception", false, false, false, true},
        {Raiser<ZavCfgException>(), "ZAV Configuration exception", false, false, false, true},
        {Raiser<ZavRuntimeException>(), "ZAV Runtime exception", false, false, true, false},
        {Raiser<ZavSaverException>(), "ZAV Saver Exception", false, false, true, false},
        {Raiser<ZavLoaderException>(), "ZAV Loader Exception", false, false, true, false},
        {Raiser<ZavArchiveException>(), "ZAV Archive Exception", false, false, true, false},
        {Raiser<ZavLoaderNoDataWarning>(), "ZAV Loader Warning - no data", false, false, true, false},
        {Raiser<ZavAggregateException>(), "ZAV Aggregate Exception", false, false, true, false},
    };
    return rows;
}

// Matches E and classes derived from it. False means either another exception or none:
// ZavModelException tried as ZavException lands in the catch-all.
template <typename E>
bool CaughtAs(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

TEST(ZavException, EachClassSitsOnItsBranchWithItsName)
{
    for (const FamilyRow& row : Family()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CaughtAs<ZavException>(row.raise), row.isZav);
        EXPECT_EQ(CaughtAs<Poco::DataException>(row.raise), row.isData);
        EXPECT_EQ(CaughtAs<Poco::RuntimeException>(row.raise), row.isRuntime);
        EXPECT_EQ(CaughtAs<Poco::LogicException>(row.raise), row.isLogic);
        try {
            // If nothing were thrown, the checks in the handler would be skipped silently, but
            // each row has a true flag, so an expectation above would already have failed.
            row.raise();
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(row.name, e.name());
            EXPECT_EQ(row.name, e.what());  // never the message
            EXPECT_EQ("message", e.message());
        }
    }
}

TEST(ZavException, CloneKeepsMessageNestedAndCodeAndRethrowKeepsTheClass)
{
    const ZavUnitException inner("inner", 1);
    const ZavConvertException outer("outer", inner, 7);
    // clone() hands over a heap object that the caller must delete.
    std::unique_ptr<Poco::Exception> copy(outer.clone());
    EXPECT_EQ("outer", copy->message());
    EXPECT_EQ(7, copy->code());
    // Fatal on null, because the next lines dereference the pointer.
    ASSERT_NE(nullptr, copy->nested());
    EXPECT_EQ("inner", copy->nested()->message());
    EXPECT_EQ(1, copy->nested()->code());

    const Poco::Exception& asBase = outer;
    // Rethrowing must go through the virtual call: a plain throw of asBase would slice it to
    // Poco::Exception.
    EXPECT_THROW(asBase.rethrow(), ZavConvertException);
    EXPECT_STREQ(typeid(ZavConvertException).name(), asBase.className());
}
