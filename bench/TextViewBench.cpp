// SPDX-License-Identifier: MIT
// The text view on huge texts: a key typed into the middle of a line of
// 4 MiB and into a field of 64 MiB, and Ctrl+End then Ctrl+A in that field,
// each followed by a full repaint, against Qt's plain-text editor taking the
// same keys in the same run: holding the same line, and holding one screen
// of the field's text (what a key costs in a small field). Wall time on the
// offscreen platform; medians and ratios are printed as a table at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "MedianReporter.h"
#include "text/TextModel.h"
#include "ui/field/TextView.h"

namespace {

using Glyphmill::TextModel;
using Glyphmill::TextPoint;
using Glyphmill::TextView;

constexpr qsizetype MiB = qsizetype{1} << 20;
constexpr QSize FieldSize(660, 350);
// The targets, in milliseconds: a key within a frame; the end of
// the text and all of it selected within 50 ms.
constexpr double KeyTarget = 16;
constexpr double EndSelectAllTarget = 50;

// Russian words with spaces and commas until the UTF-8 size, cut into
// lines of about 60 characters unless one line is asked for.
QString RussianText(qsizetype utf8Bytes, bool oneLine)
{
    const QString words[] = {QStringLiteral("съешь"), QStringLiteral("же"), QStringLiteral("ещё,"),
                             QStringLiteral("этих"), QStringLiteral("мягких"), QStringLiteral("французских"),
                             QStringLiteral("булок"), QStringLiteral("да"), QStringLiteral("выпей"),
                             QStringLiteral("чаю.")};
    QString text;
    text.reserve(utf8Bytes / 2 + 64);
    qsizetype bytes = 0;
    qsizetype column = 0;
    for (int i = 0; bytes < utf8Bytes; ++i) {
        const QString& w = words[i % 10];
        text += w;
        bytes += 2 * w.size();
        column += w.size();
        const bool breakHere = !oneLine && column > 60;
        text += breakHere ? QLatin1Char('\n') : QLatin1Char(' ');
        bytes += 1;
        column = breakHere ? 0 : column + 1;
    }
    return text;
}

const QString& OneLine4MiB()
{
    static const QString text = RussianText(4 * MiB, true);
    return text;
}

const QString& Field64MiB()
{
    static const QString text = RussianText(64 * MiB, false);
    return text;
}

// One screen of the field's text: the lines a small field shows.
const QString& OneScreen()
{
    static const QString text = Field64MiB().left(40 * 62);
    return text;
}

double Time(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A view over a model, shown at the main window's field size.
struct ViewField {
    TextModel model;
    TextView view;

    explicit ViewField(const QString& text)
    {
        model.setText(text);
        model.clearHistory();
        view.setModel(&model);
        view.resize(FieldSize);
        view.show();
        view.setFocus();
        QCoreApplication::processEvents();
    }
};

struct PlainField {
    QPlainTextEdit edit;

    explicit PlainField(const QString& text)
    {
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.setPlainText(text);
        edit.resize(FieldSize);
        edit.show();
        edit.setFocus();
        QCoreApplication::processEvents();
    }
};

// A key typed at the middle of the text's middle line, then the repaint.
void ViewKey(benchmark::State& state, const QString* text)
{
    ViewField field(*text);
    const qsizetype line = field.model.lineCount() / 2;
    field.view.setCursorPosition(TextPoint{line, field.model.lineLength(line) / 2});
    field.view.ensureCursorVisible();
    field.view.repaint();
    for (auto _ : state)
        state.SetIterationTime(Time([&] {
            QTest::keyClick(&field.view, Qt::Key_X);
            field.view.repaint();
        }));
}

void PlainKey(benchmark::State& state, const QString* text)
{
    PlainField field(*text);
    QTextCursor caret(field.edit.document());
    caret.setPosition(field.edit.document()->characterCount() / 2);
    field.edit.setTextCursor(caret);
    field.edit.repaint();
    for (auto _ : state)
        state.SetIterationTime(Time([&] {
            QTest::keyClick(&field.edit, Qt::Key_X);
            field.edit.repaint();
        }));
}

template <typename Widget>
void EndSelectAll(benchmark::State& state, Widget& widget)
{
    for (auto _ : state) {
        QTest::keyClick(&widget, Qt::Key_Home, Qt::ControlModifier);
        widget.repaint();
        state.SetIterationTime(Time([&] {
            QTest::keyClick(&widget, Qt::Key_End, Qt::ControlModifier);
            widget.repaint();
            QTest::keyClick(&widget, Qt::Key_A, Qt::ControlModifier);
            widget.repaint();
        }));
    }
}

void ViewEndSelectAll(benchmark::State& state)
{
    ViewField field(Field64MiB());
    EndSelectAll(state, field.view);
}

void PlainEndSelectAll(benchmark::State& state)
{
    PlainField field(OneScreen());
    EndSelectAll(state, field.edit);
}

struct Row {
    const char* what;
    const char* view;
    const char* baseline;
    const char* baselineName;
    double target;
};

const Row Rows[] = {
    {"a key mid-line, one 4 MiB line", "ViewKey/OneLine4MiB", "PlainKey/OneLine4MiB", "the same line", KeyTarget},
    {"a key mid-text, 64 MiB field", "ViewKey/Field64MiB", "PlainKey/OneScreen", "one screen", KeyTarget},
    {"Ctrl+End, Ctrl+A, 64 MiB field", "ViewEndSelectAll/Field64MiB", "PlainEndSelectAll/OneScreen", "one screen",
     EndSelectAllTarget},
};

void PrintTable(const MedianReporter& r)
{
    const auto ms = [&](const char* name) {
        const auto it = r.times.find(name);
        return it == r.times.end() ? 0.0 : it->second;
    };
    std::printf("\n%-34s %10s %8s %14s %12s %8s\n", "medians", "view ms", "target", "plain edit ms", "holding",
                "view/plain");
    for (const Row& row : Rows) {
        const double view = ms(row.view);
        const double plain = ms(row.baseline);
        std::printf("%-34s %10.2f%c %7.0f %14.2f %12s %8.3f\n", row.what, view, view > row.target ? '*' : ' ',
                    row.target, plain, row.baselineName, plain > 0 ? view / plain : 0.0);
    }
    std::printf("(* misses its target)\n");
}

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* b, int iterations)
{
    return b->Iterations(iterations)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Configure(benchmark::RegisterBenchmark("ViewKey/OneLine4MiB", ViewKey, &OneLine4MiB()), 20);
    // Qt's editor lays the whole line out again for each key: a few keys tell.
    Configure(benchmark::RegisterBenchmark("PlainKey/OneLine4MiB", PlainKey, &OneLine4MiB()), 2);
    Configure(benchmark::RegisterBenchmark("ViewKey/Field64MiB", ViewKey, &Field64MiB()), 20);
    Configure(benchmark::RegisterBenchmark("PlainKey/OneScreen", PlainKey, &OneScreen()), 20);
    Configure(benchmark::RegisterBenchmark("ViewEndSelectAll/Field64MiB", ViewEndSelectAll), 10);
    Configure(benchmark::RegisterBenchmark("PlainEndSelectAll/OneScreen", PlainEndSelectAll), 10);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter);
    benchmark::Shutdown();
    return 0;
}
