import { startPage } from "../shared/startPage";
import { MainApp } from "./MainApp";

startPage(<MainApp />);
