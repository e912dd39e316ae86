// The controls the code looks up by name: the layout file that holds each, the window it is
// found through (the pages are loaded into the main window), its element in the layout and
// the kit's class name for it. Shared by the tests of the layouts and of the windows.
#pragma once

namespace orvx::test {

// One row of the contract between code and layouts: the skin layout tests look each row up by
// layout and name and compare the element's tag.
struct NamedControl {
    // Layout file that holds the element; it must be one of the files the layout tests load, or
    // their map lookup throws.
    const char* layout;
    // Layout of the window the control is reached through; page rows carry WinMainDlg.xml here,
    // while standalone windows repeat their own file.
    const char* window;
    // Value of the element's name attribute.
    const char* name;
    // Element tag as written in the layout, compared exactly, case included.
    const char* tag;
    // Null by default, so rows of four values fall back to the tag; only the loading_init row sets
    // it.
    const char* kitClass = nullptr;  // when it differs from the tag
    // Gives the class name the window tests expect: kitClass when set, otherwise the tag, so for
    // loading_init this is CLoadingUI while every other row yields its tag.
    const char* KitClass() const { return kitClass != nullptr ? kitClass : tag; }
};

// Every row must match at least one element in its layout, and every element with that name there
// must carry this tag; names that appear twice in one window fail the uniqueness test unless that
// test exempts them.
inline const NamedControl kNamedControls[] = {
    {"WinMainDlg.xml", "WinMainDlg.xml", "layout_bk", "VerticalLayout"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "Hori_header", "HorizontalLayout"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "opt_home", "Option"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "opt_cfg", "Option"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "opt_help", "Option"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "opt_tellus", "Option"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "opt_gallery", "Option"},
    {"PageGallery.xml", "WinMainDlg.xml", "gallery_view", "GalleryView"},
    {"PageGallery.xml", "WinMainDlg.xml", "edt_gallery_note", "Edit"},
    {"PageGallery.xml", "WinMainDlg.xml", "btn_gallery_report", "Button"},
    {"PageGallery.xml", "WinMainDlg.xml", "combo_gallery_status", "Combo"},
    {"PageGallery.xml", "WinMainDlg.xml", "edt_gallery_location", "Edit"},
    {"PageGallery.xml", "WinMainDlg.xml", "edt_report_number", "Edit"},
    {"PageGallery.xml", "WinMainDlg.xml", "combo_report_per_page", "Combo"},
    {"PageGallery.xml", "WinMainDlg.xml", "edt_report_company", "Edit"},
    {"PageGallery.xml", "WinMainDlg.xml", "btn_report_logo", "Button"},
    {"PageGallery.xml", "WinMainDlg.xml", "edt_report_conclusion", "Edit"},
    {"PageGallery.xml", "WinMainDlg.xml", "edt_report_recommendations", "Edit"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "btn_min", "Button"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "btn_max", "Button"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "btn_close", "Button"},
    {"WinMainDlg.xml", "WinMainDlg.xml", "tab_main", "TabLayout"},
    {"PageHome.xml", "WinMainDlg.xml", "Play_client_home", "HorizontalLayout"},
    {"PageHome.xml", "WinMainDlg.xml", "btn_playbk", "Button"},
    {"PageHome.xml", "WinMainDlg.xml", "WndMedia", "WndMediaDisplay"},
    {"PageHome.xml", "WinMainDlg.xml", "lab_Recodetime", "Label"},
    {"PageHome.xml", "WinMainDlg.xml", "opt_video", "CheckBox"},
    {"PageHome.xml", "WinMainDlg.xml", "opt_picture", "Button"},
    {"PageHome.xml", "WinMainDlg.xml", "opt_Scaleadd", "Button"},
    {"PageHome.xml", "WinMainDlg.xml", "opt_Scalesub", "Button"},
    {"PageSetting.xml", "WinMainDlg.xml", "Vertical_CN", "VerticalLayout"},
    {"PageSetting.xml", "WinMainDlg.xml", "lab_edt_wifiname", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "edt_wifiname", "Edit"},
    {"PageSetting.xml", "WinMainDlg.xml", "lab_resetpasswd", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "lab_setpasswd", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "edt_wifipasswd", "Edit"},
    {"PageSetting.xml", "WinMainDlg.xml", "btn_setting_wifi", "Button"},
    {"PageSetting.xml", "WinMainDlg.xml", "lab_Resolution", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "combo_format", "Combo"},
    {"PageSetting.xml", "WinMainDlg.xml", "chk_Chinese", "CheckBox"},
    {"PageSetting.xml", "WinMainDlg.xml", "lb_sw", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "chk_English", "CheckBox"},
    {"PageSetting.xml", "WinMainDlg.xml", "lab_videopath", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "edt_video", "Edit"},
    {"PageSetting.xml", "WinMainDlg.xml", "btn_video_save", "Button"},
    {"PageSetting.xml", "WinMainDlg.xml", "lab_picpath", "Label"},
    {"PageSetting.xml", "WinMainDlg.xml", "edt_picture", "Edit"},
    {"PageSetting.xml", "WinMainDlg.xml", "btn_picture_save", "Button"},
    {"PageSetting.xml", "WinMainDlg.xml", "btn_cfg_back", "Button"},
    {"PageSetting.xml", "WinMainDlg.xml", "btn_cfg_ok", "Button"},
    {"PageHelp.xml", "WinMainDlg.xml", "tab_HelpPage", "TabLayout"},
    {"PageHelp.xml", "WinMainDlg.xml", "Play_client_help_CN", "VerticalLayout"},
    {"PageHelp.xml", "WinMainDlg.xml", "Play_client_help_EN", "VerticalLayout"},
    {"PageTellUs.xml", "WinMainDlg.xml", "tab_TellUsPage", "TabLayout"},
    {"PageTellUs.xml", "WinMainDlg.xml", "Play_client_tellus_CN", "VerticalLayout"},
    {"PageTellUs.xml", "WinMainDlg.xml", "Play_client_tellus_EN", "VerticalLayout"},
    {"PageTellUs.xml", "WinMainDlg.xml", "about_url_btn", "Button"},
    {"InitLoading.xml", "InitLoading.xml", "loading_init", "Loading", "CLoadingUI"},
    {"WinSelectDev.xml", "WinSelectDev.xml", "WinSelectDev_lb", "Label"},
    {"WinSelectDev.xml", "WinSelectDev.xml", "DevList", "List"},
    {"WinSelectDev.xml", "WinSelectDev.xml", "btn_dev_cancel", "Button"},
    {"WinSelectDev.xml", "WinSelectDev.xml", "btn_dev_ok", "Button"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "annotate_canvas", "AnnotateCanvas"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "opt_tool_arrow", "Option"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "btn_annotate_save", "Button"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "opt_tool_reference", "Option"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "opt_tool_measure", "Option"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "edt_annotate_length", "Edit"},
    {"WinAnnotate.xml", "WinAnnotate.xml", "lab_annotate_caveat", "Label"},
};

}  // namespace orvx::test
