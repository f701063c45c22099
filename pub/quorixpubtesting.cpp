#include "quorixpubtesting.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace quorixpub::testing {

namespace {

struct SeamState
{
    std::deque<Answer> answers;
    QList<ShownDialog> shown;
    int scopes = 0;
    int unanswered = 0;
    int scheduled = 0; // answers (or cancellations) handed to a window so far
};

SeamState& state()
{
    static SeamState s;
    return s;
}

void scheduleNext(QDialog* dialog)
{
    SeamState& s = state();
    if (s.answers.empty()) {
        if (s.scopes == 0)
            return;
        ++s.scheduled;
        ++s.unanswered;
        QTimer::singleShot(0, dialog, &QDialog::reject);
        return;
    }
    Answer answer = std::move(s.answers.front());
    s.answers.pop_front();
    ++s.scheduled;
    QPointer<QDialog> guard(dialog);
    QTimer::singleShot(0, dialog, [guard, answer = std::move(answer)] {
        if (!guard)
            return;
        const int before = state().scheduled;
        answer(guard);
        // An answer that failed half-way (a failed check in a test) would leave the window
        // waiting for a person: close it unless the answer led to the next one.
        if (guard && guard->isVisible() && state().scheduled == before && state().scopes > 0) {
            ++state().unanswered;
            guard->reject();
        }
    });
}

void clickChild(QDialog* dialog, const char* name)
{
    if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name)))
        button->click();
    else
        dialog->reject();
}

} // namespace

Scope::Scope()
{
    SeamState& s = state();
    ++s.scopes;
    s.answers.clear();
    s.shown.clear();
    s.unanswered = 0;
}

Scope::~Scope()
{
    SeamState& s = state();
    --s.scopes;
    s.answers.clear();
    s.shown.clear();
}

void queueAnswer(Answer answer)
{
    state().answers.push_back(std::move(answer));
}

int pendingAnswers()
{
    return int(state().answers.size());
}

QList<ShownDialog> takeShown()
{
    return std::exchange(state().shown, {});
}

int unansweredCount()
{
    return state().unanswered;
}

Answer pressConfirm()
{
    return [](QDialog* d) { clickChild(d, "btnOK"); };
}

Answer pressCancel()
{
    return [](QDialog* d) { clickChild(d, "btnCancel"); };
}

Answer pressClose()
{
    return [](QDialog* d) { clickChild(d, "imgClose"); };
}

Answer signIn(const QString& server, int port, const QString& user, const QString& password)
{
    return [=](QDialog* d) {
        auto set = [d](const char* name, const QString& text) {
            if (auto* edit = d->findChild<QLineEdit*>(QLatin1String(name)))
                edit->setText(text);
        };
        set("edtServer", server);
        if (port != 0)
            set("edtPort", QString::number(port));
        set("edtUser", user);
        set("edtPassword", password);
        clickChild(d, "btnLogin");
    };
}

Answer pressSignIn()
{
    return [](QDialog* d) { clickChild(d, "btnLogin"); };
}

namespace detail {

void beforeModal(QDialog* dialog)
{
    scheduleNext(dialog);
}

void afterRefusedSignIn(QDialog* dialog)
{
    scheduleNext(dialog);
}

void noteShown(DialogKind kind, const QString& text)
{
    // Kept only for tests, so a long run of the client does not collect every box it showed.
    if (state().scopes > 0)
        state().shown.append({kind, text});
}

} // namespace detail

} // namespace quorixpub::testing
