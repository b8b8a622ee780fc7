#include "app/main.h"

#include "app/application.h"
#include "app/nfo.h"
#include "components/blendtransition.h"
#include "components/diskinfo.h"
#include "components/formtransitions.h"
#include "components/gauge.h"
#include "components/image.h"
#include "components/imgbtn.h"
#include "components/modplay.h"
#include "components/move.h"
#include "components/shape.h"
#include "components/shelltree.h"
#include "platform/exception.h"
#include "platform/filesystem.h"
#include "platform/host.h"
#include "unzip/component.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Files that the installer names without a directory: they live in the current directory.
constexpr const char* kArchiveName = "nox1000.zip";
constexpr const char* kNfoName = "velmora.nfo";
constexpr const char* kModuleFile = "data.tmp";

constexpr const char* kPictures = ":/TForm1/";

QPixmap Picture(const char* Name) {
    return QPixmap(QString(kPictures) + Name);
}

void Error(const std::string& Text) {
    platform::ShowMessageBox("Error", Text, platform::mbOK, platform::MsgIcon::Error);
}

} // namespace

TForm1::TForm1(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(ApplicationTitle);
    resize(402, 302);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());

    // Children are stacked in the order they are made, so this is bottom to top.
    Image1 = new TImage(this);
    Image1->setGeometry(1, 1, 400, 300);
    Image1->SetPicture(Picture("Image1.Picture.jpg"));
    Image1->OnMouseDown = [this](QObject& S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X,
                                 int Y) { Guarded([&] { Image1MouseDown(S, B, K, X, Y); }); };
    Image1->OnMouseMove = [this](QObject& S, Qt::KeyboardModifiers K, int X, int Y) {
        Guarded([&] { Image1MouseMove(S, K, X, Y); });
    };
    Image1->OnMouseUp = [this](QObject& S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X,
                               int Y) { Guarded([&] { Image1MouseUp(S, B, K, X, Y); }); };

    struct ButtonPlace {
        TImgBtn*& button;
        QRect place;
        const char* pictures;
        void (TForm1::*click)(QObject&);
    };
    const ButtonPlace buttons[] = {
        {ImgBtn1, QRect(1, 68, 108, 40), "ImgBtn1", &TForm1::ImgBtn1Click},
        {ImgBtn2, QRect(1, 108, 99, 39), "ImgBtn2", &TForm1::ImgBtn2Click},
        {ImgBtn3, QRect(1, 146, 99, 40), "ImgBtn3", &TForm1::ImgBtn3Click},
        {ImgBtn4, QRect(1, 188, 108, 40), "ImgBtn4", &TForm1::ImgBtn4Click}};
    for (const ButtonPlace& b : buttons) {
        b.button = new TImgBtn(this);
        b.button->setGeometry(b.place);
        const std::string base = b.pictures;
        const QPixmap pic = Picture((base + ".Pic.jpg").c_str());
        b.button->SetPic(pic);
        b.button->SetPicUp(Picture((base + ".PicUp.jpg").c_str()));
        // Pressed, a button shows its normal picture.
        b.button->SetPicDown(pic);
        const auto click = b.click;
        b.button->OnClick = [this, click](QObject& S) { Guarded([&] { (this->*click)(S); }); };
    }
    ImgBtn4->hide();

    Shape1 = new TShape(this);
    Shape1->setGeometry(136, 18, 248, 264);
    Shape1->SetShape(TShapeType::Ellipse);
    Shape1->SetBrushColor(Qt::black);
    Shape1->SetPenColor(Qt::black);
    Shape1->OnMouseDown = [this](QObject& S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X,
                                 int Y) { Guarded([&] { Shape1MouseDown(S, B, K, X, Y); }); };
    Shape1->OnMouseMove = [this](QObject& S, Qt::KeyboardModifiers K, int X, int Y) {
        Guarded([&] { Shape1MouseMove(S, K, X, Y); });
    };
    Shape1->OnMouseUp = [this](QObject& S, Qt::MouseButton B, Qt::KeyboardModifiers K, int X,
                               int Y) { Guarded([&] { Shape1MouseUp(S, B, K, X, Y); }); };
    Shape1->hide();

    Gauge1 = new TGauge(this);
    Gauge1->setGeometry(182, 239, 152, 10);
    Gauge1->SetMinValue(0);
    Gauge1->SetMaxValue(100);
    Gauge1->SetProgress(0);
    Gauge1->SetForeColor(QColor(0xc0, 0xc0, 0xc0));
    Gauge1->SetBackColor(Qt::black);
    Gauge1->SetBorderStyle(TGaugeBorder::Single);
    Gauge1->SetShowText(false);
    Gauge1->hide();

    ShellTree1 = new TShellTree(this);
    ShellTree1->setGeometry(168, 64, 185, 169);
    ShellTree1->SetShowHidden(true);
    ShellTree1->setRootIsDecorated(false);
    ShellTree1->setIndentation(19);
    ShellTree1->setFrameShape(QFrame::NoFrame);
    QPalette treePalette = ShellTree1->palette();
    treePalette.setColor(QPalette::Base, Qt::black);
    treePalette.setColor(QPalette::Window, Qt::black);
    treePalette.setColor(QPalette::Text, QColor(0xc0, 0xc0, 0xc0));
    ShellTree1->setPalette(treePalette);
    QFont treeFont("DejaVu Sans");
    treeFont.setPixelSize(11);
    ShellTree1->setFont(treeFont);
    ShellTree1->hide();

    Move1 = new TMove(this);
    Move1->SetMoveForm(true);
    Move1->SetButton(Qt::LeftButton);
    Move1->SetBringToFront(false);
    Move1->SetHorizontal(true);
    Move1->SetVertical(true);

    ModPlay1 = std::make_unique<TModPlay>();
    ModPlay1->SetLoopPlay(true);

    FormTransitions1 = new TFormTransitions(this);
    FormTransitions1->SetEnabled(true);

    ZipExtractor1 = std::make_unique<TZipExtractor>();
    ZipExtractor1->SetZipName(kArchiveName);
    ZipExtractor1->SetRecreateDirs(true);
    ZipExtractor1->SetOverwriteMode(TUZOverwriteMode::Always);
    ZipExtractor1->SetDoAll(true);
    ZipExtractor1->OnStartUnZipInfo = [this](TZipExtractor& S, int32_t N, int64_t T, bool& Stop) {
        ZipExtractor1StartUnZipInfo(S, N, T, Stop);
    };
    ZipExtractor1->OnEndUnZip = [this](TZipExtractor& S, int32_t I, const std::string& F) {
        ZipExtractor1EndUnZip(S, I, F);
    };
    ZipExtractor1->OnFilePercentDone = [this](TZipExtractor& S, int32_t P) {
        ZipExtractor1FilePercentDone(S, P);
    };
    ZipExtractor1->OnUnZipComplete = [this](TZipExtractor& S, int32_t C) {
        ZipExtractor1UnZipComplete(S, C);
    };

    // On this platform a drive is the file system holding a path; the root stands where the
    // original names drive C.
    DiskInfo1 = new TDiskInfo(this);
    DiskInfo1->SetDrive("/");

    // An error in FormCreate is shown and the window is made and shown all the same.
    Guarded([this] { FormCreate(*this); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(QObject&) {
    FormTransitions1->SetTransition(std::make_unique<TBlendTransition>(1500));
    // The module goes to a file of its own for the player; SaveResourceToFile replaces
    // whatever stands at that name without writing through a link planted there.
    SaveResourceToFile(kModuleResource, kModuleFile);
    ModPlay1->SetModFile(kModuleFile);
    ModPlay1->Play();
}

void TForm1::closeEvent(QCloseEvent* Event) {
    bool CanClose = true;
    Guarded([&] { FormCloseQuery(*this, CanClose); });
    if (CanClose)
        Event->accept();
    else
        Event->ignore();
}

void TForm1::FormCloseQuery(QObject&, bool&) {
    // The window shrinks towards its top edge one pixel every 2 ms, without processing
    // messages in between, so nothing else runs while it closes.
    while (height() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        resize(width(), height() - 1);
    }
    ModPlay1->Stop();
    platform::DeleteFile(kModuleFile);
    QCoreApplication::quit();
}

void TForm1::SetObj(QWidget* Value) {
    Move1->SetControl(Value);
}

void TForm1::Image1MouseDown(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y) {
    if (auto* control = qobject_cast<QWidget*>(&Sender)) {
        SetObj(control);
        Move1->MouseDown(Button, Shift, X, Y);
    }
}

void TForm1::Image1MouseMove(QObject& Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
    if (auto* control = qobject_cast<QWidget*>(&Sender)) {
        SetObj(control);
        Move1->MouseMove(Shift, X, Y);
    }
}

void TForm1::Image1MouseUp(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                           int X, int Y) {
    if (auto* control = qobject_cast<QWidget*>(&Sender)) {
        SetObj(control);
        Move1->MouseUp(Button, Shift, X, Y);
    }
}

void TForm1::Shape1MouseDown(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y) {
    Image1MouseDown(Sender, Button, Shift, X, Y);
}

void TForm1::Shape1MouseMove(QObject& Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
    Image1MouseMove(Sender, Shift, X, Y);
}

void TForm1::Shape1MouseUp(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                           int X, int Y) {
    Image1MouseUp(Sender, Button, Shift, X, Y);
}

void TForm1::ImgBtn1Click(QObject&) {
    // Only the ellipse decides: after a run hid three of the four, the next click shows all.
    const bool show = !Shape1->isVisible();
    for (QWidget* w : {static_cast<QWidget*>(Shape1), static_cast<QWidget*>(ShellTree1),
                       static_cast<QWidget*>(Gauge1), static_cast<QWidget*>(ImgBtn4)})
        w->setVisible(show);
}

void TForm1::ImgBtn2Click(QObject&) {
    if (!platform::FileExists(kNfoName)) {
        Error("Velmora.nfo was not found in current directory.");
        return;
    }
    if (FForm2 == nullptr) return;
    FForm2->LoadFromFile(kNfoName);
    FForm2->show();
    FForm2->raise();
    FForm2->activateWindow();
}

void TForm1::ImgBtn3Click(QObject&) {
    close();
}

void TForm1::ImgBtn4Click(QObject&) {
    // The engine lets messages through while it runs, and the install button can bring ok
    // back meanwhile; a second run on the same component must not start, so ok does nothing
    // until the run has ended.
    if (FRun.Running) return;
    // A run that failed on a damaged directory makes the component forget its archive; the
    // release's name is set again so that the checks and their messages name it.
    ZipExtractor1->SetZipName(kArchiveName);

    const std::string path = ShellTree1->Path();
    if (path.empty()) {
        Error("Invalid directory selected.");
        return;
    }
    DiskInfo1->SetDrive(path);
    const std::string driveType = DiskInfo1->DriveType();
    if (driveType == "CDROM") {
        Error("Invalid directory selected.");
        return;
    }
    if (driveType == "Removable") {
        Error("Not enough free space.");
        return;
    }
    if (!platform::FileExists(ZipExtractor1->ZipName())) {
        Error(ZipExtractor1->ZipName() + " was not found in current directory.");
        return;
    }

    ImgBtn4->hide();
    ZipExtractor1->SetDestDir(path);
    FRun = TInstallRun();
    FRun.Running = true;
    try {
        ZipExtractor1->UnZip();
    } catch (...) {
        FRun.Running = false;
        // An error before the first entry (a damaged directory) comes without a completion:
        // the panel stays as it is and the error alone is shown.
        if (FRun.Completed) ReportInstallation(true);
        throw;
    }
    FRun.Running = false;
    if (FRun.Completed) ReportInstallation(false);
}

void TForm1::ZipExtractor1StartUnZipInfo(TZipExtractor&, int32_t NumFiles, int64_t, bool&) {
    FRun.Selected = NumFiles;
}

void TForm1::ZipExtractor1EndUnZip(TZipExtractor&, int32_t, const std::string&) {
    ++FRun.Installed;
}

void TForm1::ZipExtractor1FilePercentDone(TZipExtractor&, int32_t Percent) {
    Gauge1->SetProgress(Percent);
}

void TForm1::ZipExtractor1UnZipComplete(TZipExtractor&, int32_t) {
    // The engine raises this before an error that ends the run leaves UnZip, so whether the
    // run ended normally is known only when UnZip returns; the install command reports then.
    FRun.Completed = true;
}

void TForm1::ReportInstallation(bool EndedByError) {
    const int32_t failed = std::max(FRun.Selected - FRun.Installed, 0);
    if (!EndedByError && failed == 0) {
        platform::ShowMessageBox("Done", "Extraction successful.", platform::mbOK,
                                 platform::MsgIcon::Information);
    } else if (failed == 0) {
        Error("The installation did not finish.");
    } else if (failed == 1) {
        Error("1 file could not be installed.");
    } else {
        Error(Format("%d files could not be installed.", failed));
    }
    Gauge1->SetProgress(0);
    Shape1->hide();
    ShellTree1->hide();
    Gauge1->hide();
}
