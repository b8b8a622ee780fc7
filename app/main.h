// TForm1, the installer's main window: a borderless 402 x 302 window covered by the skin, with
// the picture buttons install, info and quit, the install panel (the black ellipse, the folder
// tree, the gauge and the ok button) and the non-visual components: the window mover, the music
// player, the fade-in, the extraction component and the drive information.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

class TDiskInfo;
class TForm2;
class TFormTransitions;
class TGauge;
class TImage;
class TImgBtn;
class TModPlay;
class TMove;
class TShape;
class TShellTree;
class TZipExtractor;

class TForm1 : public QWidget {
public:
    // Builds the window as its description says and then runs FormCreate, before the window
    // is shown.
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // The information viewer that the info button shows.
    TForm2* Form2() const { return FForm2; }
    void SetForm2(TForm2* Value) { FForm2 = Value; }

    // --- Controls, bottom to top ------------------------------------------------------------
    TImage* Image1;
    TImgBtn* ImgBtn1;
    TImgBtn* ImgBtn2;
    TImgBtn* ImgBtn3;
    TImgBtn* ImgBtn4;
    TShape* Shape1;
    TGauge* Gauge1;
    TShellTree* ShellTree1;

    // --- Non-visual components --------------------------------------------------------------
    TMove* Move1;
    std::unique_ptr<TModPlay> ModPlay1;
    TFormTransitions* FormTransitions1;
    std::unique_ptr<TZipExtractor> ZipExtractor1;
    TDiskInfo* DiskInfo1;

    // --- Handlers -----------------------------------------------------------------------------
    void FormCreate(QObject& Sender);
    void FormCloseQuery(QObject& Sender, bool& CanClose);
    void Image1MouseDown(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         int X, int Y);
    void Image1MouseMove(QObject& Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void Image1MouseUp(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y);
    void Shape1MouseDown(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         int X, int Y);
    void Shape1MouseMove(QObject& Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void Shape1MouseUp(QObject& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y);
    // Makes Value the control that Move1 drags by.
    void SetObj(QWidget* Value);
    void ImgBtn1Click(QObject& Sender);
    void ImgBtn2Click(QObject& Sender);
    void ImgBtn3Click(QObject& Sender);
    void ImgBtn4Click(QObject& Sender);
    void ZipExtractor1StartUnZipInfo(TZipExtractor& Sender, int32_t NumFiles, int64_t TotalBytes,
                                     bool& StopNow);
    void ZipExtractor1EndUnZip(TZipExtractor& Sender, int32_t FileIndex, const std::string& FName);
    void ZipExtractor1FilePercentDone(TZipExtractor& Sender, int32_t Percent);
    void ZipExtractor1UnZipComplete(TZipExtractor& Sender, int32_t FileCount);

    // True while ImgBtn4Click's extraction runs.
    bool Installing() const { return FRun.Running; }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // What the install command learns about the run it started.
    struct TInstallRun {
        bool Running = false;
        bool Completed = false; // OnUnZipComplete came
        int32_t Selected = 0;   // files the run set out to extract
        int32_t Installed = 0;  // files written with a matching CRC
    };

    // The completion report of a run: the outcome's message, the gauge back to 0 and the
    // panel hidden.
    void ReportInstallation(bool EndedByError);

    TForm2* FForm2 = nullptr;
    TInstallRun FRun;
};
