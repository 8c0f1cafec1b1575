/*
 * Exercises the data model as a whole through TestTrolleyModel, from the variables that Init
 * creates to the notifications kept after a run. Tests that need signals, a domain or a segment
 * call Build first; tests that touch the disk work in a DataFolder of their own. The state tests
 * request a change with ChangeState and then call GetState to let it take effect, so the order of
 * these calls is part of what they check. Measurement names and folders are tested together,
 * because a folder on disk decides which name is still free.
 */
#include "HubFixtures.h"

#include "model/UserResponse.h"

#include "core/DataFolders.h"
#include "core/ZavException.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using hubtest::DataFolder;
using hubtest::TestTrolleyModel;
using modeltest::ExceptionOf;
using modeltest::MessageOf;

TEST(DataModelHub, ConstructionAndInit)
{
    TestTrolleyModel model;
    // The constructor already makes the model the current one; its variables only come with Init.
    EXPECT_EQ(&model, CurrentDataModel);
    EXPECT_EQ(1, model.GetMeasurementMode());
    EXPECT_EQ(0, model.GetNotificationCount());
    EXPECT_EQ(0, model.Variables.GetCount());

    model.Init();
    // Name, value as text and unit, in the order in which Init adds them: the loop compares by
    // index, so a reordered default fails too.
    const char* const expected[][3] = {{"Orientation", "1", ""}, {"Kilometrage", "1", "m"},
                                       {"SingleLine", "1", ""},  {"StartKm", "0", "m"},
                                       {"SamplingStep", "0", "m"}, {"ResamplingSignal", "", ""}};
    ASSERT_EQ(6, model.Variables.GetCount());
    for (int i = 0; i < 6; ++i) {
        const CVariable* variable = model.Variables.GetAt(i);
        EXPECT_EQ(expected[i][0], variable->GetName());
        EXPECT_EQ(expected[i][1], variable->GetValue());
        EXPECT_EQ(expected[i][2], variable->GetUnits());
        EXPECT_EQ(kVariableRuntime, variable->GetKind());
    }
    ASSERT_NE(nullptr, model.GetLimits());

    // A second Init neither duplicates the defaults nor undoes what was published since.
    model.SetVariableValue("StartKm", 12.0);
    model.Init();
    EXPECT_EQ(6, model.Variables.GetCount());
    EXPECT_EQ(12.0, model.GetVariableDouble("StartKm"));
}

TEST(DataModelHub, ReProcessNamesMustExist)
{
    TestTrolleyModel model;
    const auto error = ExceptionOf([&] { model.ReProcess("Fast", 1, 2, nullptr); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("DataModel::ReProcess - Name='Fast' - invalid name!", error->message());
    EXPECT_EQ(1, error->code());
    // A refused name leaves nothing behind: no type, no name, and the model is not busy, so a
    // later request does not meet a half-started one.
    EXPECT_EQ(-1, model.GetReProcessType());
    EXPECT_EQ("", model.GetReProcessName());
    EXPECT_FALSE(model.IsReProcessBusy());
}

TEST(DataModelHub, ApplyConfigurationPublishesUserSettingsAndDomainVariables)
{
    TestTrolleyModel bare;
    bare.Init();
    bare.Configuration.Orientation = -1;
    bare.Configuration.StartKm = 1500.0;
    bare.ApplyConfiguration();
    EXPECT_EQ(-1.0, bare.GetVariableDouble("Orientation"));
    EXPECT_EQ(1500.0, bare.GetVariableDouble("StartKm"));
    // Init created StartKm as a runtime variable; applying the configuration changes its kind to
    // segment along with its value.
    EXPECT_EQ(kVariableSegment, bare.Variables.Find("StartKm")->GetKind());
    EXPECT_EQ(nullptr, bare.Variables.Find("TVKSamplingStep"));  // no segments, no domain variables

    TestTrolleyModel model;
    model.Init();
    model.Build();
    // The domain's settings are published under its name as prefix, here "TVK" +
    // "ResamplingSignal". They have to be set before ApplyConfiguration, which copies them into
    // variables.
    model.Domain().SetResamplingParams("ln", "Equidistant", "m", "0.25");
    model.ApplyConfiguration();
    EXPECT_EQ("ln", model.GetVariableText("TVKResamplingSignal"));
    EXPECT_EQ("TVK", model.GetVariableText("TVKResamplingGroup"));
    EXPECT_NE(nullptr, model.Variables.Find("TVKSamplingStep"));
}

// A wait that ends at once, told apart from one that runs to its bound of 20 s with room for a busy machine.
constexpr auto kWellShortOfTheWait = std::chrono::seconds(10);

TEST(DataModelHub, WaitForState)
{
    TestTrolleyModel model;
    // The model starts in Init, so a wait for that state succeeds even with no time allowed.
    EXPECT_TRUE(model.WaitForState(SystemState::Init, 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(model.WaitForState(SystemState::Idle, 50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // Quit ends a wait at once, whatever state it waits for and however long it may wait.
    ASSERT_TRUE(model.ChangeState(SystemState::HwStandBy));
    // The result is dropped on purpose: the call is there to let the requested state take effect
    // before the next request.
    model.GetState();
    ASSERT_TRUE(model.ChangeState(SystemState::Quit));
    const auto quit = std::chrono::steady_clock::now();
    // No GetState follows the Quit request, so the wait has to notice it by itself. It returns
    // false, as Preview was not reached.
    EXPECT_FALSE(model.WaitForState(SystemState::Preview, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - quit, kWellShortOfTheWait);
}

// On a busy machine a change that fails can pass through Error and back before the thread that requested it
// begins to wait: counted from before the request, the error still ends the wait at once.
TEST(DataModelHub, WaitForRequestedStateEndsWhenTheErrorPassedBeforeTheWaitBegan)
{
    TestTrolleyModel model;
    ASSERT_TRUE(model.ChangeState(SystemState::HwStandBy));
    model.GetState();
    // The count has to be read before the request. Read afterwards, it could already include the
    // error, and the wait would not see a difference.
    const uint64_t errorsBeforeRequest = model.GetErrorRequestCount();
    ASSERT_TRUE(model.ChangeState(SystemState::Prepare));
    model.GetState();
    ASSERT_TRUE(model.ChangeState(SystemState::Error));
    model.GetState();
    // Further polls lead out of Error again. When the wait starts the model is back in HwStandBy,
    // so the state alone no longer tells of the error; only the count does.
    model.GetState();
    ASSERT_EQ(SystemState::HwStandBy, model.GetState());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(model.WaitForRequestedState(SystemState::Preview, 20000, errorsBeforeRequest));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWellShortOfTheWait);

    // Counted from the start of the wait, the error is missed and the wait runs to its bound.
    const auto missed = std::chrono::steady_clock::now();
    EXPECT_FALSE(model.WaitForState(SystemState::Preview, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - missed, std::chrono::milliseconds(300));
}

// A change that fails passes through Error and back between two polls of the wait: the wait still ends
// at once instead of after its whole bound.
TEST(DataModelHub, WaitForStateEndsWhenAnErrorPassedBetweenTwoPolls)
{
    TestTrolleyModel model;
    ASSERT_TRUE(model.ChangeState(SystemState::HwStandBy));
    model.GetState();
    // Starts as true so that the final check proves that the wait itself returned false.
    std::atomic<bool> reached{true};
    std::chrono::steady_clock::duration waited{};
    std::thread waiter([&] {
        const auto start = std::chrono::steady_clock::now();
        reached = model.WaitForState(SystemState::Preview, 20000);
        waited = std::chrono::steady_clock::now() - start;
    });
    // Gives the thread time to enter its wait. WaitForState counts errors from its own start, so
    // an error raised earlier would be missed and the wait would last the full 20 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(model.ChangeState(SystemState::Error));
    model.GetState();
    ASSERT_TRUE(model.ChangeState(SystemState::HwStandBy));
    model.GetState();
    // The join comes before the checks because waited is a plain variable written by the thread;
    // only after the join may it be read here.
    waiter.join();
    EXPECT_FALSE(reached);
    EXPECT_LT(waited, kWellShortOfTheWait);
}

TEST(DataModelHub, MeasurementNamesAndPaths)
{
    DataFolder folder;
    TestTrolleyModel model;
    model.Reset();
    model.SetRootDir(folder.Root());
    EXPECT_EQ("", model.GetMeasurementName());  // no start yet
    EXPECT_EQ(folder.Root() + "/data/", model.GetMeasurementPath());

    const std::string absolute = folder.Root() + "/data/meas/TVK_131025143015";
    // An absolute path is kept as it is and its last part becomes the name. A relative one, such
    // as "TVK_1" below, is placed under the data directory of the root.
    model.SetMeasurementDir(absolute);
    EXPECT_EQ("TVK_131025143015", model.GetMeasurementName());
    EXPECT_EQ(absolute, model.GetMeasurementPath());
    EXPECT_EQ(absolute + "/header.xml", model.GetHeaderPath());

    model.SetMeasurementDir("TVK_1");
    EXPECT_EQ(folder.Root() + "/data/TVK_1", model.GetMeasurementPath());
    model.SetMeasurementDir(folder.Root() + "/data/meas/");
    EXPECT_EQ("", model.GetMeasurementName());  // a trailing separator names no measurement

    model.CloseSegments();
    EXPECT_EQ("", model.GetMeasurementName());
}

TEST(DataModelHub, MeasurementFoldersFromOutsideStayInTheDataFolder)
{
    DataFolder folder;
    TestTrolleyModel model;
    model.SetRootDir(folder.Root());
    // Relative paths start at root/data/, so "../../elsewhere" climbs past the root. The third one
    // begins with the root but leaves it through "..", which shows that comparing the start of the
    // text would not be enough. The message repeats the path as it was given, not as resolved.
    for (const std::string& escape : {std::string("/etc"), std::string("../../elsewhere"), folder.Root() + "/../x"}) {
        SCOPED_TRACE(escape);
        EXPECT_EQ("DataModel::SetMeasurementDir - Path='" + escape + "' - outside the data folder!",
                  MessageOf([&] { model.SetMeasurementDir(escape); }));
    }
    // The data folder's own folders, and the data folder itself, are no measurement folders, but no way out.
    for (const std::string& own : {std::string("../measurement"), std::string("a/../../log"), folder.Root() + "/temp/x",
                                   folder.Root() + "/data", std::string("..")}) {
        SCOPED_TRACE(own);
        EXPECT_EQ("DataModel::SetMeasurementDir - Path='" + own +
                      "' - not a measurement folder of this data folder: measurements are the folders in " +
                      folder.Root() + "/data/",
                  MessageOf([&] { model.SetMeasurementDir(own); }));
    }
    // Subfolders are allowed, and so is ".." as long as the result stays below data: "a/../TVK_3"
    // becomes data/TVK_3. An empty message means that nothing was thrown.
    for (const std::string& fine : {std::string("TVK_1"), std::string("sub/TVK_2"), std::string("a/../TVK_3"),
                                    folder.Root() + "/data/TVK_4"}) {
        SCOPED_TRACE(fine);
        EXPECT_EQ("", MessageOf([&] { model.SetMeasurementDir(fine); }));
    }
}

TEST(DataModelHub, TwoStartsWithinOneSecondGetTwoFolders)
{
    DataFolder folder;
    TestTrolleyModel model;
    model.SetRootDir(folder.Root());
    // A fixed timestamp makes the name predictable: SystemName, an underscore and the stamp.
    model.GetSystemState().SetManualStartTimestamp("131025143015");
    const std::string first = model.GetMeasurementName();
    EXPECT_EQ("TVK_131025143015", first);
    EXPECT_EQ(first, model.GetMeasurementName());  // stable while the measurement runs
    // The name counts as taken through the folder on disk, so the folder must exist before the
    // second start for the suffix "_2" to appear.
    Poco::File(model.GetMeasurementPath()).createDirectories();

    // The next start stamps the same second: the earlier folder must not be reused.
    model.Init();
    model.Start();
    EXPECT_EQ("TVK_131025143015_2", model.GetMeasurementName());
}

TEST(DataModelHub, AMeasurementFolderIsCreatedOnceAndANameTakenMeanwhileGivesTheNextFreeName)
{
    DataFolder folder;
    TestTrolleyModel model;
    model.SetRootDir(folder.Root());
    model.GetSystemState().SetManualStartTimestamp("131025143015");
    ASSERT_EQ("TVK_131025143015", model.GetMeasurementName());
    // Another core on the same data folder created the folders of this name and of the next one after
    // this core had formed the name.
    const std::string data = model.GetDataDir();
    Poco::File(data + "TVK_131025143015").createDirectories();
    Poco::File(data + "TVK_131025143015_2").createDirectories();

    // The name formed earlier is taken, and so is "_2", so the call moves on to "_3" and creates
    // it. The name and path of the measurement have to follow, or data would go into a folder of
    // another run.
    const std::string path = model.CreateMeasurementFolder();
    EXPECT_EQ(data + "TVK_131025143015_3", path);
    EXPECT_TRUE(Poco::File(path).isDirectory());
    EXPECT_EQ("TVK_131025143015_3", model.GetMeasurementName());
    EXPECT_EQ(path, model.GetMeasurementPath());
    // The other domains of the run store into the folder this run created.
    EXPECT_EQ(path, model.CreateMeasurementFolder());
}

TEST(DataModelHub, CreatingAFolderOnceTellsWhetherThisCallMadeIt)
{
    DataFolder folder;
    const std::string path = folder.Root() + "/data/once";
    EXPECT_TRUE(CreateFolderOnce(path));
    EXPECT_FALSE(CreateFolderOnce(path)) << "the name is taken";
    std::ofstream(folder.Root() + "/data/plain") << "x";
    EXPECT_FALSE(CreateFolderOnce(folder.Root() + "/data/plain")) << "a file takes the name as well";
    // A missing parent folder is an error and throws, whereas a taken name only returns false.
    // Callers can thus try the next name on false without looping on a path that can never work.
    EXPECT_THROW(CreateFolderOnce(folder.Root() + "/missing/once"), Poco::CreateFileException);
}

TEST(DataModelHub, FilesLoadSaveAndBackup)
{
    DataFolder folder;
    TestTrolleyModel model;
    const std::string path = folder.Root() + "/temp/notes.txt";
    // The text mixes both kinds of line end to show that saving and loading change no byte.
    model.SaveFile(path, "line 1\r\nline 2\n");
    EXPECT_EQ("line 1\r\nline 2\n", model.LoadFile(path));
    // Loading a missing file or an empty path gives an empty text and no exception, so a caller
    // cannot tell it from an empty file. Saving into a missing folder does throw.
    EXPECT_EQ("", model.LoadFile(folder.Root() + "/temp/missing.txt"));
    EXPECT_EQ("", model.LoadFile(""));
    EXPECT_EQ("Cannot save into file '" + folder.Root() + "/nope/x.txt'!",
              MessageOf([&] { model.SaveFile(folder.Root() + "/nope/x.txt", "x"); }));
    // The target is a folder with a trailing separator; the copy keeps the file name of the
    // source.
    model.BackupFile(path, folder.Root() + "/lib/");
    EXPECT_EQ("line 1\r\nline 2\n", model.LoadFile(folder.Root() + "/lib/notes.txt"));
    model.BackupFile(folder.Root() + "/temp/missing.txt", folder.Root() + "/lib/");  // nothing happens
}

TEST(DataModelHub, UserResponses)
{
    TestTrolleyModel model;
    EXPECT_EQ("", model.GetUserResponseName());
    // Dropping a response when none is pending is allowed.
    model.DeleteUserResponse();
    auto* first = new CUserResponse(&model, "AUTOCALIB");
    first->SetRequestText("Save?");
    EXPECT_TRUE(model.SetUserResponse(first));
    // Only one question can be pending. The second one is refused and stays with the caller, which
    // is why it can live on the stack, while the accepted one was made with new and is dropped
    // through the model.
    CUserResponse second(&model, "OTHER");
    EXPECT_FALSE(model.SetUserResponse(&second));
    EXPECT_EQ("AUTOCALIB", model.GetUserResponseName());
    EXPECT_EQ("Save?", model.GetUserResponseText());
    model.DeleteUserResponse();
    EXPECT_FALSE(model.HasUserResponse());
    // Starts as true so that the check below proves that TakeUserResponse wrote false.
    bool answeredAlready = true;
    EXPECT_EQ(nullptr, model.TakeUserResponse(answeredAlready));
    EXPECT_FALSE(answeredAlready) << "a dropped question was not answered";
}

TEST(DataModelHub, LookupsFromSignalToDomainAndSegment)
{
    TestTrolleyModel model;
    model.Build();
    CSignal* ln = model.FindSignal("ln");
    ASSERT_NE(nullptr, ln);
    // The way leads from the signal through the record layout that holds it to the domain, and
    // from there to the segment. Build links all of these.
    EXPECT_EQ(&model.Domain(), model.FindDomainOfSignal(ln));
    EXPECT_EQ(&model.Segment(), model.GetSegmentOfSignal(ln));
    EXPECT_TRUE(model.IsSignalInSegment(ln, &model.Segment()));
    // A null signal counts as belonging to a null segment.
    EXPECT_TRUE(model.IsSignalInSegment(nullptr, nullptr));
    // Signal names are case-sensitive.
    EXPECT_EQ(nullptr, model.FindSignal("LN"));
    // An unknown signal gets orientation 1, so it leaves a value multiplied by it unchanged.
    EXPECT_EQ(1, model.GetSignalOrientation("unknown"));
    // The count is one past the last valid index: Build adds one domain, so index 1 is the first
    // outside and gives -1.
    EXPECT_EQ(-1, model.GetDomainRecordCount(model.Domains.count));
    model.LoadDomain(model.Domains.count, 0);  // out of range: nothing
    EXPECT_EQ(",", model.GetArchiveGroupList());
}

TEST(DataModelHub, LifeCycleDrivesTheSegments)
{
    TestTrolleyModel model;
    model.Init();
    model.Build();
    // The fake domain notes each call it receives; the list at the end shows that the calls reach
    // it through the segment, once each and in order.
    model.Domain().produces = true;
    EXPECT_TRUE(model.Process());
    model.Pause();
    model.Resume();
    model.Rewrite();
    EXPECT_EQ((std::vector<std::string>{"Process", "Pause", "Resume", "Rewrite"}), model.Domain().calls);
}

TEST(DataModelHub, NotificationsFromExceptions)
{
    TestTrolleyModel model;
    // The exception is nested: the thread exception "outer" wraps the configuration exception
    // "report". The technical detail is taken from the inner one, which names the cause.
    model.AddExceptionNotification("Error", kNotificationFatal, "",
                                   ZavThreadException("outer", ZavCfgException("report", 1)));
    EXPECT_EQ("report", model.GetNotification(0)->GetTechnicalDetail());
    EXPECT_EQ(0, model.FindLastExceptionNotification());
    model.ResetRunData();
    EXPECT_EQ(1, model.GetNotificationCount());  // kept for the operator until the next run starts
}
