#pragma once

#include "recordset.h"
#include "remoteconnection.h"
#include "result.h"
#include "uDPOutbox.h"
#include "uEvaluationText.h"
#include "uPubType.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

// A registered style library (a Qt binary resource file); resources are read as ":/PNG/<name>".
struct TStyleLibrary
{
    QString path;        // the .rcc file
    bool loaded = false; // registration succeeded
};

// The data module: owns every record set of the client and the two socket connections, and
// performs every remote read and write. One instance lives for the whole run and is used from the
// user-interface thread only.
//
// Conventions: data operations return true or false; saves with nothing pending return true and
// make no call; a failure the user must see is shown in the account library's error box (owner:
// the application window) as a fixed prefix followed by the failure's own text; a failed operation
// leaves the record sets as they were. Reads of the school structure (and RememberClass) show no
// box: their Status carries the failure to the caller's general error handler.
class Tdm
{
public:
    // Creates the data module: prepares the account library's remote objects, registers the style
    // library, takes the server address and port from the account library, reads the initials
    // table from the application folder. Fails (with the reason) when the initials table cannot be
    // read. owner is the application window that owns the error boxes; it may be null.
    static Result<std::unique_ptr<Tdm>> create(QWidget* owner);
    // Releases the remote objects, the initials table and the style library.
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    // ---- connections and record sets -------------------------------------------------------------
    RemoteConnection sconnDPQuery;  // remote::object::DPQuery
    RemoteConnection sconnDPUpdate; // remote::object::DPUpdate

    RecordSet cdsStudents;   // students of the opened class
    RecordSet cdsClassList;  // classes of one grade
    RecordSet cdsClassInfo;  // class names
    RecordSet cdsGradeList;  // grades visible to the user (current grades only)
    RecordSet cdsGradeInfo;  // grade names
    RecordSet cdsTeachers;   // teachers of the school
    RecordSet cdsTemp;       // scratch: student counts per class, the attendance report's copy
    RecordSet cdsDPInfo;     // the user's evaluation items
    RecordSet cdsDPDetail;   // evaluation records of the opened class (this week)
    RecordSet cdsDPScore;    // score totals per student of the opened class
    RecordSet cdsDPTemp;     // evaluation records of a report query
    RecordSet cdsGroupInfo;  // groups of the opened class; TotalScore is calculated
    RecordSet cdsGroupItems; // group members of the opened class
    RecordSet cdsParams;     // the user's and the school's parameters
    RecordSet cdsKQInfo;     // attendance records
    RecordSet cdsKQDetail;   // attendance details

    // Run-wide settings filled by LoadParams; the options dialog changes them.
    TDPSettings settings;

    QWidget* owner() const { return m_owner; }
    const TStyleLibrary& styleLibrary() const { return m_style; }
    const QStringList& initialsTable() const { return m_initials; }

    // One call on a socket service: sets the session, connects, calls, closes (also on failure).
    // For operations of other parts of the client (reports) that follow the same conventions.
    // A method of the other service, or a wrong number of arguments, is refused without a call.
    Result<QVariant> callQuery(const RemoteMethod& method, QList<RemoteArg>& args);
    Result<QVariant> callUpdate(const RemoteMethod& method, QList<RemoteArg>& args);
    // Remote calls made through this module since creation (both services and the account
    // library's objects it used): lets callers and tests see that nothing was sent.
    int remoteCallCount() const { return m_callCount; }

    // ---- school structure and students -------------------------------------------------------------
    // Class names, grade names, the visible grades (sorted "GradeCode;InYear", current only) and
    // the teachers, through the student-query object.
    Status LoadSchoolData();
    // Classes and student counts of the grade on the current row of cdsGradeList.
    Status LoadGradeClasses();
    // Students of the class "year,grade,class". An empty cdsStudents afterwards means no students.
    Status LoadClassStudents(const QString& classKey);

    QString GradeName(const QString& gradeCode);
    // aliasName first, then the class names, else "未知".
    QString ClassName(const QString& classCode, const QString& aliasName);
    // The teacher's name, or the code itself when unknown.
    QString TeacherName(const QString& teacherCode);
    int StudentCount(const QString& classCode);
    QString StudentName(const QString& studentCode);

    // ---- evaluation items, records and score totals ------------------------------------------------
    // Once per run, silent: true when cdsDPInfo is loaded afterwards.
    bool LoadDPItems();
    // The loaded items of one kind in the item record set's order; none before LoadDPItems.
    // Leaves the record set's filter as it was.
    QList<evaluationtext::TDPItem> DPItems(evaluationtext::TItemKind kind);
    // oldName empty: a new item.
    bool SaveDPItem(const QString& name, const QString& value, const QString& type, const QString& image,
                    const QString& oldName);
    bool DeleteDPItem(const QString& name);
    // This week's records of the class into cdsDPDetail.
    bool LoadWeekDPDetails(const QString& grade, const QString& classCode, int year);
    // Appends a pending record and moves the local totals (MoveRecordTotals). False when
    // cdsDPDetail is not loaded, or when type, value and name do not make an evaluation (an
    // unknown type, a value that is no number or whose sign does not fit the type, no name):
    // nothing is recorded then.
    bool AddDPRecord(const QString& grade, const QString& classCode, const QString& itemName,
                     const QString& itemType, const QString& objectCode, int year, const QString& value,
                     const QString& objectType);
    // The same from the value the evaluation text was read into.
    bool AddDPRecord(const evaluationtext::TEvaluationParts& parts, const QString& objectCode,
                     const QString& objectType);
    enum class TTotalsMove
    {
        Give,    // a record is added
        TakeBack // a record is deleted
    };
    // The one road by which a record moves the local totals, for adding it and for taking it
    // back: a student's row ("S"), every student's row ("C"), the group's row under the rule of
    // separate group points, or each member's row under the members' rule ("G"). Taking back
    // moves by exactly the opposite amount.
    void MoveRecordTotals(const QString& objectType, const QString& objectCode,
                          const evaluationtext::TEvaluationChoice& item, TTotalsMove move);
    // Sends the evaluations waiting in the outbox, oldest first, in one call; the server stores
    // each record's key once. Records the server refuses are set aside with its reason (shown
    // once, logged) and do not hold up the others. quiet: no error box for a failed call (class
    // opening, start-up); the records simply wait.
    bool SaveDPDetails();
    bool SendPendingRecords(bool quiet);
    // Evaluations given but not yet acknowledged by the server.
    int PendingRecordCount();
    // Told whenever that number may have changed (the status bar shows it).
    std::function<void(int)> onPendingCountChanged;
    bool DeleteDPRecord(int recordId);
    // Score totals of the class into cdsDPScore (sorted by StudentCode); a null answer keeps them.
    bool LoadDPScores(const QString& grade, const QString& classCode, int year);
    // The server keeps the totals by the records it stores, so there are no totals to send: accepts
    // the local moves. Re-scoring resets through ResetStudentScores / ResetGroupScores.
    bool SaveDPScores();
    // Re-scoring: the server sets these students' (groups') totals to zero now, then the local
    // totals follow. On failure nothing changes locally and the error is shown.
    bool ResetStudentScores(const QStringList& studentCodes);
    bool ResetGroupScores(const QStringList& groupIds);
    TScorePair SumDPScores();
    void ClearStudentScore(const QString& studentCode);
    // TotalScore := BYScore + PPScore on every row, then the pending score changes are accepted.
    void RecalcTotalScores();
    // Totals of the class's records in cdsDPDetail; whole-class records count studentCount times.
    // Leaves the class filter on cdsDPDetail. Fails without counting when the filter is refused.
    Result<TScorePair> ClassDPTotals(const QString& grade, const QString& classCode, const QString& year,
                                     int studentCount);
    QString DPObjectName(const QString& objectCode, const QString& objectType);
    static QString ScoreText(int score, bool withUnit);
    // a, padding, b so that the GBK byte width is at least width (one space at least).
    static QString PadJoin(const QString& left, const QString& right, int width);

    // ---- groups ------------------------------------------------------------------------------------
    bool LoadGroups(const QString& grade, const QString& classCode, const QString& year);
    // Stores a new group with the member rows that have an empty GroupID, in one call: the group
    // is stored with its members or not at all. The new ID is kept until the add succeeds, so a
    // retry after a failure (or a lost reply) stores no second group. Closes cdsGroupInfo on
    // success so that the caller reloads the groups.
    bool AddGroupWithMembers(const QString& name, const QString& grade, const QString& classCode,
                             const QString& image, int year);
    // newName empty keeps the name. Sends nothing when no member changed.
    bool SaveGroup(const QString& groupId, const QString& newName);
    bool DeleteGroup(const QString& groupId);
    void SetStudentGroup(const QString& groupId, const QString& studentCode);
    // Deletes the student's membership row (pending): the student is left without a group.
    void ClearStudentGroup(const QString& studentCode);
    // Replaces the class's groups by groupCount new ones ("第1组" ...) and deals the students of
    // cdsStudents into them at random; sizes differ by at most one. Everything stays pending.
    // Member rows of no listed group are reused. On failure both record sets are back at their
    // last load or save and the error says why.
    Status MakeRandomGroups(int groupCount, int year, const QString& grade, const QString& classCode);
    // Sends every pending group and membership change in one call (one transaction on the
    // server); on failure both stay pending, so a retry sends them again.
    bool SaveRegrouping();
    // Throws away every unsaved group and membership change (a cancelled regrouping or edit).
    void CancelGroupChanges();
    // Throws away the unsaved membership changes (the group editor's ticks) and the ID kept for
    // retrying a failed add: the next add is a new one.
    void CancelMemberChanges();
    void ClearGroupScore(const QString& groupId);
    // Sums of the members' totals written to the current group row (accepted locally, not sent).
    TScorePair SumGroupScore(const QString& groupId);
    bool SaveGroupScores();
    // "GroupID='<id>'".
    static QString GroupMemberFilter(const QString& groupId);
    // A new identifier in braced form, 38 characters.
    static QString NewGuidText();

    // ---- settings, local files and pictures -------------------------------------------------------
    // Once per run, silent; fills settings.
    void LoadParams();
    // The user's value, else the school default, else "0".
    QString ParamValue(const QString& paramId);
    // Stores the value on the server and in cdsParams; settings are the caller's.
    bool SaveParam(const QString& paramId, const QString& value);
    // Writes LastClass/LastUser to Quorix.ini and tells the server (UpClassLogin).
    Status RememberClass(const QString& grade, const QString& classCode, const QString& year);
    QString LastClass();
    Status WriteUserConfig(const QString& key, const QString& value);
    QString ReadUserConfig(const QString& key);
    // Fetches the photos of cdsStudents that are not cached yet.
    void DownloadPhotos(const QString& year, const QString& grade, const QString& classCode);
    // The cached photo named by the hint (relative to UserData/), else "Girl" for tag 1, else "Boy".
    QImage StudentPhoto(const QString& hint, int tag);
    // The same for a picture that carries hint and tag (ElementHint / ElementTag).
    void LoadStudentPhoto(QLabel* picture);
    // A PNG picture of the style library; an error names a missing or undecodable picture.
    Result<QImage> StyleImage(const QString& name);
    Status LoadStyleImage(const QString& name, QLabel* picture);
    // As LoadStyleImage from the given library, ignoring every error (the picture stays).
    static void LoadResImage(const TStyleLibrary& library, const QString& name, QLabel* picture);
    // The initial letter of one Chinese character, "?" when the table does not hold it.
    QString PinyinInitial(const QString& character);
    static void RoundWindow(QWidget* window, int width, int height, int cornerWidth, int cornerHeight);

    // ---- attendance --------------------------------------------------------------------------------
    // This week's attendance records of the class and the details of the newest one.
    bool LoadClassKQ(const QString& grade, const QString& classCode, const QString& year);
    // The same without the error box: the caller says what the failure stopped.
    Status ReloadClassKQ(const QString& grade, const QString& classCode, const QString& year);
    // The class's attendance records of the days from `from` up to (not including) `dayAfter`,
    // "yyyy-MM-dd", oldest first, and all their details (the report page's attendance query).
    Status LoadKQRecords(const QString& grade, const QString& classCode, const QString& year,
                         const QString& from, const QString& dayAfter);
    // Sends the pending record and details; reloads the class on success.
    bool SaveKQ();
    bool UpdateKQPerson(int recordId, int state, const QString& studentCode);
    bool DeleteKQ(int recordId);
    TKQCounts CountKQStates(int recordId);
    QString TeacherDisplayName(const QString& teacherCode);
    // The Sunday on or before today (or the given day), "yyyy-MM-dd".
    static QString WeekStartText();
    static QString WeekStartText(const QDate& today);

    // ---- helpers for the address rule -------------------------------------------------------------
    // True when every character is a digit or "." (an IP address); otherwise a host name.
    static bool IsIpAddressText(const QString& address);

private:
    explicit Tdm(QWidget* owner);

    Result<QVariant> call(RemoteConnection& connection, const RemoteMethod& method, QList<RemoteArg>& args);
    // Save pattern: nothing pending -> true without a call; else send the delta with a by-ref 0
    // and a by-ref error count, merge when the count is 0.
    bool saveDelta(RecordSet& recordSet, const RemoteMethod& method);
    QString m_pendingGroupId; // the ID of a new group whose add has not succeeded yet
    void showError(const QString& prefix, const QString& message) const;
    // Moves a student's totals in cdsDPScore by value of the given kind.
    void moveStudentScore(const QString& studentCode, evaluationtext::TItemKind kind, int value);
    void moveEveryStudentScore(evaluationtext::TItemKind kind, int value);
    void moveGroupScore(const QString& groupId, evaluationtext::TItemKind kind, int value);
    // Runs fn for every member of a group with the member filter on, then switches it off.
    template<typename Fn>
    void forEachGroupMember(const QString& groupId, Fn fn);
    QString userDataDir() const;
    QString userConfigPath() const;

    // Keeps the services connected across the calls of one operation that makes two calls; closes
    // them when the operation ends.
    class HoldConnections
    {
    public:
        explicit HoldConnections(Tdm& dm);
        ~HoldConnections();
        HoldConnections(const HoldConnections&) = delete;
        HoldConnections& operator=(const HoldConnections&) = delete;

    private:
        Tdm& m_dm;
    };

    TDPOutbox* outbox();
    void notifyPendingCount();

    QWidget* m_owner = nullptr;
    std::unique_ptr<TDPOutbox> m_outbox;
    bool m_holdConnections = false;
    TStyleLibrary m_style;
    QStringList m_initials;
    int m_callCount = 0;
};
